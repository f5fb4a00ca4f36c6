// Menus: the main menu bar of a form and its items.
#pragma once

#include "platform/vcl/classes.h"

#include <string>
#include <vector>

class QMenuBar;
class QMenu;
class QAction;

namespace vcl {

class TMainMenu;

// 'TMenuItem' - a menu entry; the caption "-" makes a separator. An item with items of its
// own is a (sub)menu.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Add(TMenuItem* item);   // appends a child item
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    // 'Click()' - what choosing the item does: runs OnClick.
    void Click();

    TNotifyEvent OnClick;

    QAction* Action() const { return action_; }   // for the library

private:
    friend class TMainMenu;
    void Build(QMenu* into);
    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<TMenuItem*> items_;
    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
};

// 'TMainMenu' - a form's menu bar; its items are the top-level menus. Call Form->SetMenu
// once the items are added (or Rebuild after later changes).
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* AOwner);
    ~TMainMenu() override;
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    void Rebuild();

    QMenuBar* Bar() const { return bar_; }   // for the library

private:
    std::vector<TMenuItem*> items_;
    QMenuBar* bar_;
};

}  // namespace vcl
