// Base classes of the class library: objects, owned components, event types and string lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

// Event handler types. Handlers are bound in a form's constructor, for example
//   BRestart->OnClick = [this](TObject* Sender) { BRestartClick(Sender); };
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// 'TComponent' - an object with an owner; an owner frees the components it owns when it is
// freed (in reverse order of creation), and a component freed first leaves its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }

    std::string Name;   // the component's name, for tests and diagnostics
    long Tag = 0;

protected:
    // 'DestroyComponents()' - frees the owned components now (newest first).
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// 'TStrings' - an indexed list of texts; the lists of combo boxes, radio groups and memos are
// TStrings that act on their control at once.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;           // "" for an index out of range
    virtual void Put(int index, const std::string& s) = 0;  // replaces one entry
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    std::string operator[](int index) const { return Get(index); }
    int Add(const std::string& s);                    // appends; returns the new entry's index
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);               // replaces the whole list
    int IndexOf(const std::string& s) const;          // first entry equal without regard to case, or -1
    std::string Text() const;                         // entries each followed by CR LF
    void SetText(const std::string& text);            // split at CR LF, LF or CR
    std::vector<std::string> ToVector() const;
};

// 'TStringList' - a TStrings held in memory.
class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items) : items_(items) {}
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override { items_.clear(); }

private:
    std::vector<std::string> items_;
};

}  // namespace vcl
