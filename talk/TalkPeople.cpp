// TalkPeople.cpp: a link's people by arrival with their index by name. A person who leaves leaves
// a gap that later walks skip; the gaps are closed once they outnumber the people present.
#include "TalkPeople.h"

#include <algorithm>

// Keeps slots in ascending arrival order and an index from folded name to slot position. Removal
// empties a slot's name and drops its index entry but leaves the slot in place, so the other
// indexed positions stay valid until compact() rewrites slots and index together. Pointers from
// find() and next() last only until the next add() or remove(). Folding touches only A to Z; other
// bytes must match exactly.
std::string PeopleList::key(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

PersonRecord* PeopleList::find(std::string_view name)
{
    const auto it = m_index.find(key(name));
    return it == m_index.end() ? nullptr : &m_slots[it->second].person;
}

const PersonRecord* PeopleList::find(std::string_view name) const
{
    const auto it = m_index.find(key(name));
    return it == m_index.end() ? nullptr : &m_slots[it->second].person;
}

void PeopleList::add(const PersonRecord& person)
{
    // Indexed before the append, while m_slots.size() is still the position the person will take.
    m_index.emplace(key(TalkFieldText(person.name)), m_slots.size());
    m_slots.push_back(Slot { m_nextArrival++, person });
    ++m_present;
}

bool PeopleList::remove(std::string_view name)
{
    const auto it = m_index.find(key(name));
    if (it == m_index.end())
        return false;
    m_slots[it->second].person.name[0] = '\0';
    m_index.erase(it);
    --m_present;
    // With 10 people left, the 65th gap triggers this; with 100 left, the 101st.
    if (m_slots.size() - m_present > std::max<size_t>(m_present, 64))
        compact();
    return true;
}

const PersonRecord* PeopleList::next(uint64_t& from, uint64_t end) const
{
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), from,
        [](const Slot& slot, uint64_t arrival) { return slot.arrival < arrival; });
    for (; it != m_slots.end() && it->arrival < end; ++it) {
        if (it->person.name[0] != '\0') {
            from = it->arrival + 1;
            return &it->person;
        }
    }
    from = end;
    return nullptr;
}

void PeopleList::compact()
{
    size_t kept = 0;
    for (Slot& slot : m_slots) {
        if (slot.person.name[0] == '\0')
            continue;
        m_index[key(TalkFieldText(slot.person.name))] = kept;
        // kept never passes the slot being read, so no unread slot is overwritten.
        m_slots[kept++] = slot;
    }
    m_slots.resize(kept);
    m_slots.shrink_to_fit();
}
