// Base classes of the class library: owned components and string lists.
#include "platform/vcl/classes.h"

#include "platform/win/text_case.h"

#include <algorithm>

namespace vcl {

// 'TComponent::TComponent()' - joins the owner's list.
TComponent::TComponent(TComponent* AOwner) : owner_(AOwner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

// 'TComponent::~TComponent()' - frees the owned components and leaves the owner's list.
TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// 'TComponent::DestroyComponents()' - frees the owned components, newest first.
void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        delete last;   // its destructor removes it from the list
    }
}

// 'TStrings::Add()' - appends one entry.
int TStrings::Add(const std::string& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

// 'TStrings::AddStrings()' - appends every entry of another list.
void TStrings::AddStrings(const TStrings& other)
{
    for (int i = 0; i < other.Count(); ++i)
        Add(other.Get(i));
}

// 'TStrings::Assign()' - makes this list a copy of another.
void TStrings::Assign(const TStrings& other)
{
    if (&other == this)
        return;
    Clear();
    AddStrings(other);
}

// 'TStrings::IndexOf()' - first entry equal to s without regard to case, or -1.
int TStrings::IndexOf(const std::string& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (win::SameTextAZ(Get(i), s))
            return i;
    return -1;
}

// 'TStrings::Text()' - every entry followed by CR LF.
std::string TStrings::Text() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + "\r\n";
    return text;
}

// 'TStrings::SetText()' - replaces the list by the lines of a text.
void TStrings::SetText(const std::string& text)
{
    Clear();
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            Add(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        Add(line);
}

// 'TStrings::ToVector()' - the entries as a vector.
std::vector<std::string> TStrings::ToVector() const
{
    std::vector<std::string> items;
    for (int i = 0; i < Count(); ++i)
        items.push_back(Get(i));
    return items;
}

// 'TStringList::Get()' - one entry, "" out of range.
std::string TStringList::Get(int index) const
{
    if (index < 0 || index >= Count())
        return "";
    return items_[static_cast<std::size_t>(index)];
}

// 'TStringList::Put()' - replaces one entry.
void TStringList::Put(int index, const std::string& s)
{
    if (index >= 0 && index < Count())
        items_[static_cast<std::size_t>(index)] = s;
}

// 'TStringList::Insert()' - inserts before index (at the end when out of range).
void TStringList::Insert(int index, const std::string& s)
{
    if (index < 0 || index > Count())
        index = Count();
    items_.insert(items_.begin() + index, s);
}

// 'TStringList::Delete()' - removes one entry.
void TStringList::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

}  // namespace vcl
