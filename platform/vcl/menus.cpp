// The main menu bar and its items on Qt menus.
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_text.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vcl {

// Caption that makes an item a separator.
constexpr const char* kSeparatorCaption = "-";

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const std::string& caption)
{
    caption_ = caption;
    if (action_)
        action_->setText(detail::ToQ(caption));
}

void TMenuItem::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (action_)
        action_->setEnabled(enabled);
}

void TMenuItem::SetVisible(bool visible)
{
    visible_ = visible;
    if (action_)
        action_->setVisible(visible);
}

void TMenuItem::Add(TMenuItem* item) { items_.push_back(item); }

// 'TMenuItem::Click()' - OnClick, as choosing the item does.
void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

// 'TMenuItem::Build()' - this item (and its items) into a Qt menu.
void TMenuItem::Build(QMenu* into)
{
    if (caption_ == kSeparatorCaption) {
        action_ = into->addSeparator();
        return;
    }
    if (!items_.empty()) {
        menu_ = into->addMenu(detail::ToQ(caption_));
        action_ = menu_->menuAction();
        for (TMenuItem* item : items_)
            item->Build(menu_);
    } else {
        action_ = into->addAction(detail::ToQ(caption_));
        QObject::connect(action_, &QAction::triggered, action_, [this] {
            if (Application)
                Application->Guard([this] { Click(); });
        });
    }
    action_->setEnabled(enabled_);
    action_->setVisible(visible_);
}

TMainMenu::TMainMenu(TComponent* AOwner) : TComponent(AOwner), bar_(new QMenuBar)
{
    bar_->setNativeMenuBar(false);
}

// 'TMainMenu::~TMainMenu()' - the bar goes with the menu (its form lets go of it first).
TMainMenu::~TMainMenu() { delete bar_; }

void TMainMenu::Add(TMenuItem* item) { items_.push_back(item); }

// 'TMainMenu::Rebuild()' - the bar anew from the items.
void TMainMenu::Rebuild()
{
    for (QMenu* old : bar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    bar_->clear();
    for (TMenuItem* top : items_) {
        if (top->items_.empty()) {
            top->action_ = bar_->addAction(detail::ToQ(top->caption_));
            QObject::connect(top->action_, &QAction::triggered, top->action_, [top] {
                if (Application)
                    Application->Guard([top] { top->Click(); });
            });
            continue;
        }
        top->menu_ = bar_->addMenu(detail::ToQ(top->caption_));
        top->action_ = top->menu_->menuAction();
        for (TMenuItem* item : top->items_)
            item->Build(top->menu_);
        top->action_->setEnabled(top->enabled_);
        top->action_->setVisible(top->visible_);
    }
}

}  // namespace vcl
