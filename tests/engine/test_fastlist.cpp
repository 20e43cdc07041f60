// The engine's list classes: growth, bounds, ownership, bisection and the bulk add that must
// give exactly what adding one by one gives.
#include "engine/vmZipFastList.h"

#include <gtest/gtest.h>

#include <random>

namespace {

int gLive = 0;

struct Item {
    explicit Item(int k, int t = 0)
        : key(k)
        , tag(t)
    {
        ++gLive;
    }
    ~Item() { --gLive; }
    int key;
    int tag; // order of creation, to see where equal keys went
};

// Three compare styles the engine uses: three-way (equal keys tie), and the "never equal"
// styles that put a new element after (or before) its equals.
enum class Style { ThreeWay, NeverEqualAfter, NeverEqualBefore };

class ItemList : public TSortedObjectList<Item> {
public:
    ItemList(TDuplicates d, Style s, bool owns = true)
        : TSortedObjectList<Item>(d, owns)
        , FStyle(s)
    {
    }

protected:
    int Compare(const Item* e, const Item* k) const override
    {
        switch (FStyle) {
        case Style::ThreeWay:
            return e->key < k->key ? -1 : (e->key > k->key ? 1 : 0);
        case Style::NeverEqualAfter:
            return k->key < e->key ? 1 : -1;
        case Style::NeverEqualBefore:
            return e->key < k->key ? -1 : 1;
        }
        return 0;
    }

private:
    Style FStyle;
};

std::vector<int> Tags(const TObjectList<Item>& l)
{
    std::vector<int> out;
    for (Item* it : l)
        out.push_back(it->tag);
    return out;
}

} // namespace

TEST(ObjectList, GrowthBoundsAndOwnership)
{
    {
        TObjectList<Item> l;
        std::vector<int> caps;
        for (int i = 0; i < 30; ++i) {
            l.Add(new Item(i));
            if (caps.empty() || caps.back() != l.Capacity())
                caps.push_back(l.Capacity());
        }
        // +4 up to 4, +8 above 4, then + the rounded square root.
        EXPECT_EQ(caps, (std::vector<int> { 4, 8, 16, 20, 24, 29, 34 }));
        EXPECT_EQ(gLive, 30);

        EXPECT_THROW(l.Get(30), EListError);
        EXPECT_THROW(l.Get(-1), EListError);
        EXPECT_THROW(l.Insert(31, nullptr), EListError);
        EXPECT_THROW(l.SetCapacity(29), EListError); // below the count
        EXPECT_THROW(l.SetCapacity(0x1FFFFFFF), EListError);

        l.Put(0, new Item(100)); // the replaced object is freed
        EXPECT_EQ(gLive, 30);
        l.Delete(1);
        EXPECT_EQ(gLive, 29);
        l.SetCount(31);
        EXPECT_EQ(l.Get(30), nullptr);
        l.SetCount(10);
        EXPECT_EQ(gLive, 10);

        EXPECT_EQ(l.Next(l.First()), l.Get(1));
        EXPECT_EQ(l.Previous(l.First()), nullptr);
        EXPECT_EQ(l.Next(l.Last()), nullptr);
        Item stranger(7);
        try {
            l.Next(&stranger);
            FAIL();
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "tObject (anonymous namespace)::Item not in item list");
        }
        EXPECT_EQ(l.IndexOf(&stranger), -1);
        Item* x = l.Get(3);
        EXPECT_EQ(l.Extract(x), x);
        delete x;
    }
    EXPECT_EQ(gLive, 0);
    {
        TObjectList<Item> notOwning(false);
        Item a(1);
        notOwning.Add(&a);
        notOwning.Clear();
        EXPECT_EQ(gLive, 1);
    }
}

TEST(SortedObjectList, DuplicateModesAndPut)
{
    {
        ItemList l(dupIgnore, Style::ThreeWay);
        l.Add(new Item(5, 0));
        Item* dup = new Item(5, 1);
        EXPECT_EQ(l.Add(dup), -1); // dropped, not freed
        EXPECT_EQ(l.Count(), 1);
        delete dup;
        EXPECT_THROW(l.Put(0, nullptr), EListError);
    }
    {
        ItemList l(dupError, Style::ThreeWay);
        l.Add(new Item(5));
        l.Add(new Item(3));
        Item dup(5);
        try {
            l.Add(&dup);
            FAIL();
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "Duplicate Object index");
        }
        EXPECT_EQ(l.IndexOf(&dup), 1);
        Item absent(4);
        EXPECT_EQ(l.IndexOf(&absent), -1);
    }
    {
        // Equal keys: three-way puts the newcomer in front of its equals; the "never equal"
        // style that answers -1 for equal keys keeps the order of adding.
        ItemList a(dupAccept, Style::ThreeWay);
        ItemList b(dupAccept, Style::NeverEqualAfter);
        for (int t = 0; t < 4; ++t) {
            a.Add(new Item(t == 2 ? 1 : 7, t));
            b.Add(new Item(t == 2 ? 9 : 7, t));
        }
        EXPECT_EQ(Tags(a), (std::vector<int> { 2, 3, 1, 0 }));
        EXPECT_EQ(Tags(b), (std::vector<int> { 0, 1, 3, 2 }));
    }
    EXPECT_EQ(gLive, 0);
}

// AddAll must build the very list that Add would, for every style and duplicates mode, also
// when the list is not empty beforehand.
TEST(SortedObjectList, AddAllEqualsAddingOneByOne)
{
    std::mt19937 rng(1234);
    for (Style s : { Style::ThreeWay, Style::NeverEqualAfter, Style::NeverEqualBefore }) {
        for (TDuplicates d : { dupIgnore, dupAccept, dupError }) {
            for (int round = 0; round < 40; ++round) {
                int before = static_cast<int>(rng() % 6);
                int n = 1 + static_cast<int>(rng() % 40);
                int range = 1 + static_cast<int>(rng() % 12);
                std::vector<int> keys;
                for (int i = 0; i < before + n; ++i)
                    keys.push_back(static_cast<int>(rng() % range));

                ItemList one(d, s, false), bulk(d, s, false);
                std::vector<std::unique_ptr<Item>> pool;
                for (int i = 0; i < before + n; ++i)
                    pool.push_back(std::make_unique<Item>(keys[i], i));
                bool preError = false;
                for (int i = 0; i < before && !preError; ++i) {
                    try {
                        one.Add(pool[i].get());
                        bulk.Add(pool[i].get());
                    } catch (const EListError&) {
                        preError = true;
                    }
                }
                if (preError)
                    continue;
                bool oneThrew = false, bulkThrew = false;
                for (int i = before; i < before + n; ++i) {
                    try {
                        one.Add(pool[i].get());
                    } catch (const EListError&) {
                        oneThrew = true;
                        break;
                    }
                }
                std::vector<Item*> fresh;
                for (int i = before; i < before + n; ++i)
                    fresh.push_back(pool[i].get());
                try {
                    bulk.AddAll(fresh);
                } catch (const EListError&) {
                    bulkThrew = true;
                }
                ASSERT_EQ(oneThrew, bulkThrew);
                ASSERT_EQ(Tags(one), Tags(bulk)) << "style " << int(s) << " mode " << int(d);
            }
        }
    }
}
