/*
 * Checks that UUID text is accepted only as 8-4-4-4-12 hex digits joined by hyphens, in either
 * letter case, and that printed ids parse back to the same value.
 */
#include "platform/formats/Uuid.h"

#include <gtest/gtest.h>

using namespace lunessa;

TEST(Uuid, ParsesOnlyTheStrictForm)
{
    struct Case { const char* text; bool ok; };
    // Two refused texts keep the right length of 36: one trades the last digit for a leading
    // space, the other moves the fourth hyphen one place to the right.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
        {"E621E1F8-C36C-495A-93FC0-C247A3E6E5F", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseUuid(QString::fromLatin1(c.text)).has_value(), c.ok) << c.text;
}

TEST(Uuid, PrintsUpperCaseWithoutBraces)
{
    const auto id = parseUuid(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    ASSERT_TRUE(id);
    EXPECT_EQ(uuidString(*id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    const QUuid fresh = newUuid();
    EXPECT_EQ(parseUuid(uuidString(fresh)), fresh);
}
