// TalkPeople.h: the people a link has reported, in order of arrival, indexed by name (letter case
// aside) so that finding, adding and removing a person never walks the list. Each person carries
// an arrival number, so a reader that goes through the list a piece at a time (the reports a
// connection is sent as its socket takes them) resumes where it was, whatever came or went
// meanwhile. Not locked itself: the link table's lock guards it.
#ifndef TALKPEOPLE_H
#define TALKPEOPLE_H

#include "TalkWire.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The most people one link may report present. No tree of these servers comes near it; a link
// that reports more is misbehaving and is dropped.
constexpr size_t TALK_LINK_PEOPLE_LIMIT = 100000;

class PeopleList {
public:
    size_t count() const { return m_present; }
    PersonRecord* find(std::string_view name);
    const PersonRecord* find(std::string_view name) const;
    // Appends a person whose name is not empty and not in the list yet.
    void add(const PersonRecord& person);
    // Removes the person of this name; false when there was none.
    bool remove(std::string_view name);
    // The arrival number the next person added will get.
    uint64_t nextArrival() const { return m_nextArrival; }
    // The first person present whose arrival number is at least from and below end, with from
    // moved past it; null when there is none.
    const PersonRecord* next(uint64_t& from, uint64_t end) const;
    // Every person present, in order of arrival.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.person.name[0] != '\0')
                visit(slot.person);
        }
    }

private:
    struct Slot {
        uint64_t arrival;
        PersonRecord person;   // an empty name marks a person who has left
    };
    static std::string key(std::string_view name);
    void compact();
    std::vector<Slot> m_slots;                         // by arrival
    std::unordered_map<std::string, size_t> m_index;   // lower-case name to slot
    size_t m_present = 0;
    uint64_t m_nextArrival = 0;
};

#endif
