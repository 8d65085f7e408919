// A link's people list on its own: names found whatever their case, arrival order kept through
// departures and the closing of their gaps, and a walk in pieces that resumes where it was.
#include "TalkPeople.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PersonRecord Person(const std::string& name, uint8_t state1 = 0)
{
    PersonRecord person {};
    TalkSetField(person.name, name);
    person.state1 = state1;
    return person;
}

std::vector<std::string> Names(const PeopleList& people)
{
    std::vector<std::string> names;
    people.forEach([&](const PersonRecord& person) { names.emplace_back(person.name); });
    return names;
}

}   // namespace

TEST(TalkPeople, NamesAreFoundWhateverTheirCaseAndOrderSurvivesDepartures)
{
    PeopleList people;
    for (const char* name : { "Ann", "bob", "cat" })
        people.add(Person(name));
    ASSERT_NE(people.find("ANN"), nullptr);
    EXPECT_EQ(std::string(people.find("ANN")->name), "Ann");
    EXPECT_EQ(people.find("an"), nullptr);
    people.find("BOB")->state1 = 7;
    EXPECT_EQ(people.find("bob")->state1, 7) << "found in place, not a copy";
    EXPECT_TRUE(people.remove("BoB"));
    EXPECT_FALSE(people.remove("bob"));
    people.add(Person("Bob"));
    EXPECT_EQ(Names(people), (std::vector<std::string> { "Ann", "cat", "Bob" }));
    EXPECT_EQ(people.count(), 3u);

    // Enough departures to close the gaps several times over; the index follows the moves.
    for (int i = 0; i < 1000; ++i)
        people.add(Person("p" + std::to_string(i)));
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 != 3) {
            ASSERT_TRUE(people.remove("P" + std::to_string(i)));
        }
    }
    std::vector<std::string> expected { "Ann", "cat", "Bob" };
    for (int i = 3; i < 1000; i += 10)
        expected.push_back("p" + std::to_string(i));
    EXPECT_EQ(Names(people), expected);
    EXPECT_EQ(people.count(), expected.size());
    for (const std::string& name : expected)
        ASSERT_NE(people.find(name), nullptr) << name;
}

TEST(TalkPeople, AWalkInPiecesSeesThoseWhoStayedAndNoneWhoCameAfterItBegan)
{
    PeopleList people;
    for (int i = 0; i < 300; ++i)
        people.add(Person("p" + std::to_string(i)));
    uint64_t from = 0;
    const uint64_t end = people.nextArrival();
    std::vector<std::string> walked;
    for (int step = 0; const PersonRecord* person = people.next(from, end); ++step) {
        walked.emplace_back(person->name);
        if (step == 10) {
            // Meanwhile some leave (ahead of the walk and behind it, gaps closed on the way),
            // one comes back and newcomers arrive.
            for (int i = 0; i < 250; ++i) {
                if (i != 5 && i != 200)
                    people.remove("p" + std::to_string(i));
            }
            people.add(Person("p100"));
            people.add(Person("late"));
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i <= 10; ++i)
        expected.push_back("p" + std::to_string(i));
    expected.push_back("p200");   // p100 came back after the walk began
    for (int i = 250; i < 300; ++i)
        expected.push_back("p" + std::to_string(i));
    EXPECT_EQ(walked, expected);
}
