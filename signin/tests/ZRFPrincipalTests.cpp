/*
 * Checks how a user name and a realm are joined into one principal text, split again, compared,
 * copied and archived. Blanks and at signs in the name are escaped, because the at sign separates
 * name from realm. The text is cached, so changing a part must drop it, and equality goes by the
 * parts and not by the text.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFPrincipal.h"

#include <gtest/gtest.h>

using Text = std::optional<std::string>;

// A blank becomes "#" and an at sign "%", so "a@b" in realm R gives "a%b@R" and parses back to
// "a@b". If either part is absent there is no principal text, but the description still shows
// <NULL> in its place.
TEST(ZRFPrincipalTest, Vectors)
{
    struct Case {
        const char* name;
        Text userName;
        Text realm;
        Text principal;
        std::string description;
    } cases[] = {
        { "a blank", "john smith", "R", "john#smith@R", "john#smith@R" },
        { "an at sign", "a@b", "R", "a%b@R", "a%b@R" },
        { "no realm", "john", std::nullopt, std::nullopt, "john@<NULL>" },
        { "no user name", std::nullopt, "R", std::nullopt, "<NULL>@R" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto principal = ZRFPrincipal::principalWithUserNameRealm(c.userName, c.realm);
        EXPECT_EQ(principal->principalString(), c.principal);
        EXPECT_EQ(principal->description(), c.description);
        if (!c.principal)
            continue;
        auto parsed = ZRFPrincipal::principalWithPrincipalString(c.principal);
        EXPECT_EQ(parsed->userName(), c.userName);
        EXPECT_EQ(parsed->realm(), c.realm);
        EXPECT_TRUE(parsed->isEqual(principal.get()));
        EXPECT_EQ(parsed->hash(), principal->hash());
    }
}

// Text without exactly one at sign is ignored and the old parts stay, whereas an absent text
// clears both parts.
TEST(ZRFPrincipalTest, TextsOfOtherShapesChangeNothing)
{
    auto principal = ZRFPrincipal::principalWithUserNameRealm("u", "R");
    for (const char* text : { "a@b@c", "no at sign" }) {
        SCOPED_TRACE(text);
        principal->setPrincipalString(std::string(text));
        EXPECT_EQ(principal->principalString(), Text("u@R"));
    }
    principal->setPrincipalString(std::nullopt);
    EXPECT_EQ(principal->userName(), std::nullopt);
    EXPECT_EQ(principal->realm(), std::nullopt);
}

TEST(ZRFPrincipalTest, EmptyUserNameClearsItAndTheCachedText)
{
    auto principal = ZRFPrincipal::principalWithUserNameRealm("u", "R");
    // Reading the text first fills the cache, so the last check would catch a stale "u@R".
    EXPECT_EQ(principal->principalString(), Text("u@R"));
    principal->setUserName(std::string());
    EXPECT_EQ(principal->userName(), std::nullopt);
    EXPECT_EQ(principal->principalString(), std::nullopt);
}

// Escaping isn't reversible for every name: "a b" and "a#b" both give "a#b@R". Comparison and hash
// therefore have to use the raw names.
TEST(ZRFPrincipalTest, SameEscapedTextIsNotTheSameUser)
{
    auto blank = ZRFPrincipal::principalWithUserNameRealm("a b", "R");
    auto hash = ZRFPrincipal::principalWithUserNameRealm("a#b", "R");
    EXPECT_EQ(blank->principalString(), hash->principalString());
    EXPECT_FALSE(blank->isEqual(hash.get()));
    EXPECT_NE(blank->hash(), hash->hash());
    auto noRealm = ZRFPrincipal::principalWithUserNameRealm("a b", std::nullopt);
    // Without a realm, two principals with the same name are not equal; such a principal equals
    // only itself.
    EXPECT_FALSE(noRealm->isEqual(ZRFPrincipal::principalWithUserNameRealm("a b", std::nullopt).get()));
    EXPECT_TRUE(noRealm->isEqual(noRealm.get()));
}

TEST(ZRFPrincipalTest, CopyAndArchive)
{
    auto principal = ZRFPrincipal::principalWithUserNameRealm("john smith", "R");
    auto copy = principal->copy();
    EXPECT_NE(copy.get(), principal.get());
    EXPECT_TRUE(copy->isEqual(principal.get()));
    auto archive = principal->encodeWithCoder();
    // The archive keeps the raw name with its blank, not the escaped form, so nothing is lost on
    // the way back.
    EXPECT_EQ(archive.at(ZRFPrincipal::kArchiveNameKey), vyra::Value("john smith"));
    EXPECT_EQ(archive.at(ZRFPrincipal::kArchiveRealmKey), vyra::Value("R"));
    EXPECT_TRUE(ZRFPrincipal::initWithCoder(archive)->isEqual(principal.get()));
}
