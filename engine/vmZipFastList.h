// The engine's own list classes: an owning pointer list, a sorted list on top of it, and
// TSortedZip, the sorted list of entry headers that holds an archive's directory.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/vmZipDefines.h"

// Raised for an index, count or capacity outside what a list allows, and for list misuse
// (a duplicate under dupError, Put on a sorted list, a neighbour of an absent object).
class EListError : public std::runtime_error {
public:
    explicit EListError(const std::string& msg)
        : std::runtime_error(msg)
    {
    }
};

namespace twlist {
[[noreturn]] void RaiseListError(const char* fmt, long long value);
[[noreturn]] void RaiseListError(const std::string& text);
std::string ClassNameOf(const std::type_info& ti);
} // namespace twlist

// A contiguous list of object pointers. When it owns its objects (the default), removing,
// replacing or clearing frees them. Not thread-safe.
template <class T> class TObjectList {
public:
    static constexpr int MaxListSize = 0x1FFFFFFE;

    explicit TObjectList(bool ownsObjects = true)
        : FOwnsObjects(ownsObjects)
    {
    }
    virtual ~TObjectList() { Clear(); }
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    int Capacity() const { return FCapacity; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool v) { FOwnsObjects = v; }

    void SetCapacity(int newCapacity)
    {
        if (newCapacity < Count() || newCapacity > MaxListSize)
            twlist::RaiseListError("List capacity out of bounds (%d)", newCapacity);
        if (newCapacity == FCapacity)
            return;
        if (newCapacity < FCapacity) {
            std::vector<T*> shrunk;
            shrunk.reserve(static_cast<size_t>(newCapacity));
            shrunk.assign(FItems.begin(), FItems.end());
            FItems.swap(shrunk);
        } else {
            FItems.reserve(static_cast<size_t>(newCapacity));
        }
        FCapacity = newCapacity;
    }

    // Grows or shrinks the list; new slots hold nullptr, removed owned objects are freed.
    void SetCount(int newCount)
    {
        if (newCount < 0 || newCount > MaxListSize)
            twlist::RaiseListError("List count out of bounds (%d)", newCount);
        if (newCount > FCapacity)
            SetCapacity(newCount);
        while (Count() > newCount)
            Delete(Count() - 1);
        FItems.resize(static_cast<size_t>(newCount), nullptr);
    }

    // Appends; returns the new index.
    virtual int Add(T* obj)
    {
        if (Count() == FCapacity)
            Grow();
        FItems.push_back(obj);
        return Count() - 1;
    }

    void Insert(int index, T* obj)
    {
        if (index < 0 || index > Count())
            twlist::RaiseListError("List index out of bounds (%d)", index);
        if (Count() == FCapacity)
            Grow();
        FItems.insert(FItems.begin() + index, obj);
    }

    T* Get(int index) const
    {
        CheckIndex(index);
        return FItems[static_cast<size_t>(index)];
    }
    T* operator[](int index) const { return Get(index); }

    // Replaces the object at index; an owned object that is replaced is freed.
    virtual void Put(int index, T* obj)
    {
        CheckIndex(index);
        T*& slot = FItems[static_cast<size_t>(index)];
        if (slot != obj && FOwnsObjects)
            delete slot;
        slot = obj;
    }

    // Linear search by identity; -1 when absent.
    virtual int IndexOf(const T* obj) const
    {
        auto it = std::find(FItems.begin(), FItems.end(), obj);
        return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
    }

    T* First() const { return Get(0); }
    T* Last() const { return Get(Count() - 1); }

    // The object after / before obj, nullptr at either end. obj must be in the list.
    T* Next(const T* obj) const { return Neighbour(obj, +1); }
    T* Previous(const T* obj) const { return Neighbour(obj, -1); }

    // Removes the object at index, freeing it when owned.
    void Delete(int index)
    {
        CheckIndex(index);
        T* obj = FItems[static_cast<size_t>(index)];
        FItems.erase(FItems.begin() + index);
        if (FOwnsObjects)
            delete obj;
    }

    // Removes obj without freeing it; returns it, or nullptr when absent.
    T* Extract(T* obj)
    {
        int i = IndexOf(obj);
        if (i < 0)
            return nullptr;
        FItems.erase(FItems.begin() + i);
        return obj;
    }

    void Clear()
    {
        if (FOwnsObjects)
            for (T* obj : FItems)
                delete obj;
        FItems.clear();
        std::vector<T*>().swap(FItems);
        FCapacity = 0;
    }

    auto begin() const { return FItems.cbegin(); }
    auto end() const { return FItems.cend(); }
    const std::vector<T*>& Items() const { return FItems; }

protected:
    // Capacity grows by its square root above 8 entries, by 8 above 4, else by 4.
    void Grow()
    {
        int delta;
        if (FCapacity > 8)
            delta = static_cast<int>(std::lround(std::sqrt(static_cast<double>(FCapacity))));
        else if (FCapacity > 4)
            delta = 8;
        else
            delta = 4;
        SetCapacity(std::min(MaxListSize, FCapacity + delta));
    }

    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            twlist::RaiseListError("List index out of bounds (%d)", index);
    }

    // Takes a whole new content at once (the objects must not be in the list twice).
    void ReplaceItems(std::vector<T*>&& items)
    {
        FItems = std::move(items);
        if (FCapacity < Count())
            FCapacity = Count();
        FItems.reserve(static_cast<size_t>(FCapacity));
    }

    std::vector<T*> FItems;

private:
    T* Neighbour(const T* obj, int step) const
    {
        int i = TObjectList::IndexOf(obj);
        if (i < 0)
            twlist::RaiseListError(
                "tObject " + twlist::ClassNameOf(obj ? typeid(*obj) : typeid(T)) + " not in item list");
        int j = i + step;
        return (j >= 0 && j < Count()) ? FItems[static_cast<size_t>(j)] : nullptr;
    }

    int FCapacity = 0;
    bool FOwnsObjects;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A TObjectList kept in the order of a compare function. Adding finds the place by bisection;
// an element equal to the new one is dropped (dupIgnore: neither inserted nor freed), raises
// (dupError) or is accepted, in which case the new one goes in front of all its equals.
template <class T> class TSortedObjectList : public TObjectList<T> {
public:
    explicit TSortedObjectList(TDuplicates duplicates, bool ownsObjects = true)
        : TObjectList<T>(ownsObjects)
        , FDuplicates(duplicates)
    {
    }

    TDuplicates Duplicates() const { return FDuplicates; }

    // Returns the index the object took, or -1 when dupIgnore dropped it.
    int Add(T* obj) override
    {
        // Adding in order is the common case (a directory read front to back): no search.
        if (this->FItems.empty() || Compare(this->FItems.back(), obj) < 0)
            return TObjectList<T>::Add(obj);
        int index;
        if (Find(obj, index)) {
            if (FDuplicates == dupIgnore)
                return -1;
            if (FDuplicates == dupError)
                twlist::RaiseListError("Duplicate Object index");
        }
        this->Insert(index, obj);
        return index;
    }

    // The same list as calling Add for each object in turn, in O(n log n). Under dupError the
    // objects before the first duplicate are added and EListError is raised; the duplicate
    // and those after it stay with the caller.
    void AddAll(std::span<T* const> objs)
    {
        if (objs.empty())
            return;
        // Objects that arrive in order (a directory read front to back) are simply appended:
        // Add would put each behind the one before.
        if (AppendsInOrder(objs)) {
            this->SetCapacity(std::max(this->Capacity(), this->Count() + static_cast<int>(objs.size())));
            this->FItems.insert(this->FItems.end(), objs.begin(), objs.end());
            return;
        }
        struct Item {
            T* obj;
            size_t seq;
        };
        std::vector<Item> fresh;
        fresh.reserve(objs.size());
        for (size_t i = 0; i < objs.size(); ++i)
            fresh.push_back({ objs[i], i });

        size_t firstDuplicate = objs.size();
        std::vector<bool> dropped;
        if (FDuplicates != dupAccept) {
            dropped.assign(objs.size(), false);
            // Equal objects come together; in each run only the earliest added survives, and
            // none when the list already holds an equal one.
            std::stable_sort(fresh.begin(), fresh.end(), [this](const Item& a, const Item& b) {
                int c = Compare(a.obj, b.obj);
                return c < 0 || (c == 0 && a.seq < b.seq);
            });
            for (size_t i = 0; i < fresh.size(); ++i) {
                int index;
                bool dup
                    = (i > 0 && Compare(fresh[i - 1].obj, fresh[i].obj) == 0) || Find(fresh[i].obj, index);
                if (dup) {
                    dropped[fresh[i].seq] = true;
                    firstDuplicate = std::min(firstDuplicate, fresh[i].seq);
                }
            }
            std::vector<Item> kept;
            kept.reserve(fresh.size());
            size_t limit = FDuplicates == dupError ? firstDuplicate : objs.size();
            for (const Item& it : fresh)
                if (!dropped[it.seq] && it.seq < limit)
                    kept.push_back(it);
            fresh.swap(kept);
        }

        // An element added later lands behind an earlier one exactly when Compare(earlier,
        // later) < 0: that is the order Find and Insert produce one by one.
        std::stable_sort(fresh.begin(), fresh.end(), [this](const Item& a, const Item& b) {
            if (a.seq < b.seq)
                return Compare(a.obj, b.obj) < 0;
            return Compare(b.obj, a.obj) >= 0;
        });

        std::vector<T*> merged;
        merged.reserve(this->FItems.size() + fresh.size());
        size_t i = 0;
        for (const Item& it : fresh) {
            while (i < this->FItems.size() && Compare(this->FItems[i], it.obj) < 0)
                merged.push_back(this->FItems[i++]);
            merged.push_back(it.obj);
        }
        merged.insert(
            merged.end(), this->FItems.begin() + static_cast<std::ptrdiff_t>(i), this->FItems.end());
        this->ReplaceItems(std::move(merged));

        if (FDuplicates == dupError && firstDuplicate < objs.size())
            twlist::RaiseListError("Duplicate Object index");
    }

    // Bisection for key. Returns whether an equal element was met; index is where key belongs
    // (under dupAccept in front of all equal elements).
    bool Find(const T* key, int& index) const
    {
        bool found = false;
        int lo = 0;
        int hi = this->Count() - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            int c = Compare(this->FItems[static_cast<size_t>(mid)], key);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (FDuplicates != dupAccept)
                        lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }

    // Index of an element equal to obj, -1 when there is none.
    int IndexOf(const T* obj) const override
    {
        int index;
        return Find(obj, index) ? index : -1;
    }

    void Put(int, T*) override { twlist::RaiseListError("Cannot <Put> an Object in a sorted list!"); }

protected:
    // Negative when element belongs before key.
    virtual int Compare(const T* element, const T* key) const = 0;

private:
    bool AppendsInOrder(std::span<T* const> objs) const
    {
        if (!this->FItems.empty() && Compare(this->FItems.back(), objs[0]) >= 0)
            return false;
        for (size_t i = 1; i < objs.size(); ++i)
            if (Compare(objs[i - 1], objs[i]) >= 0)
                return false;
        return true;
    }

    TDuplicates FDuplicates;
};

enum TZipSortMode {
    ByName,
    ByFileName,
    ByDirectoryName,
    ByDate,
    ByCompressedSize,
    ByUnCompressedSize,
    ByRate,
    ByNone
};

// The sorted list of entry headers. ByNone is archive order (part, then local header offset);
// the other modes serve the views a user can sort by. Ties: equal names and rates come in
// reverse order of adding, equal dates and sizes in order of adding.
class TSortedZip : public TSortedObjectList<TZipHeaderInfo> {
public:
    explicit TSortedZip(
        TZipSortMode mode = ByNone, TDuplicates duplicates = dupError, bool ownsObjects = true)
        : TSortedObjectList<TZipHeaderInfo>(duplicates, ownsObjects)
        , FSortMode(mode)
    {
    }

    TZipSortMode SortMode() const { return FSortMode; }
    // True once an added header carries a Zip64 record.
    bool HasZip64Entries() const { return FHasZip64Entries; }

    int Add(TZipHeaderInfo* h) override;
    void AddAll(std::span<TZipHeaderInfo* const> hs);

protected:
    int Compare(const TZipHeaderInfo* element, const TZipHeaderInfo* key) const override;

private:
    TZipSortMode FSortMode;
    bool FHasZip64Entries = false;
};

// Compression rate as the sort orders and listings show it: min(100, round(packed x 100 /
// unpacked)), 0 for an empty entry.
int ZipRatePercent(uint64_t packed, uint64_t unpacked);
// The DOS date-time for ordering: itself when it names a real calendar date and time, else 0.
uint32_t ZipSortableDosDateTime(uint32_t dosDateTime);
