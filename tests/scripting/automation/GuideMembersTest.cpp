// The user's guide and the member table agree: every method of the program's
// objects that a page names in its text is shown with its argument list, and
// every call in the guide's scripts passes as many arguments as the member
// takes. (A user who copies a call the guide shows gets no "expects 2
// argument(s), got 1".)

#include "scripting/automation/MemberTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The argument counts of the methods of the three interfaces, by name (a
// name of several interfaces keeps every count).
const std::map<std::string, std::set<std::size_t>>& MethodArgumentCounts()
{
    static const std::map<std::string, std::set<std::size_t>> counts = [] {
        std::map<std::string, std::set<std::size_t>> m;
        for (AutomationInterface iface :
             {AutomationInterface::Application, AutomationInterface::Collection, AutomationInterface::Document})
            for (const AutomationMember& member : AutomationMembers(iface))
                if (member.kind == MemberKind::Method)
                    m[member.name].insert(member.params.size());
        return m;
    }();
    return counts;
}

std::string Unescaped(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&minus;", "-"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string(entity).size(), plain);
    return text;
}

// The number of comma-separated arguments of text, which starts after an
// opening bracket; end receives the position of the closing one (npos when
// it is missing). Commas inside brackets and strings do not count.
std::size_t CountBracketArguments(const std::string& text, std::size_t* end)
{
    int depth = 0;
    char quote = 0;
    std::size_t commas = 0;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            any = true;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            any = true;
        } else if (c == '(') {
            ++depth;
            any = true;
        } else if (c == ')') {
            if (depth == 0) {
                *end = i;
                return any ? commas + 1 : 0;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            any = true;
        }
    }
    *end = std::string::npos;
    return 0;
}

// The number of arguments of a VBScript call without brackets: the rest of
// the line up to a comment.
std::size_t CountStatementArguments(const std::string& rest)
{
    std::string args;
    char quote = 0;
    for (char c : rest) {
        if (!quote && (c == '\'' || c == '\n'))
            break;
        if (c == '"')
            quote = quote ? 0 : c;
        args += c;
    }
    std::size_t first = args.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    std::size_t end = 0;
    return CountBracketArguments(args.substr(first) + ")", &end);
}

struct GuidePage {
    std::string name;
    std::string prose;                 // the page without its <pre> blocks
    std::vector<std::string> scripts;  // the <pre> blocks, unescaped
};

std::vector<GuidePage> GuidePages()
{
    std::vector<GuidePage> pages;
    for (const auto& entry : fs::directory_iterator(fs::path(GY_SOURCE_DIR) / "help/GYUsersGuide")) {
        if (entry.path().extension() != ".htm")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        GuidePage page{entry.path().filename().string(), text.str(), {}};
        for (std::size_t at; (at = page.prose.find("<pre>")) != std::string::npos;) {
            const std::size_t end = page.prose.find("</pre>", at);
            if (end == std::string::npos)
                break;
            page.scripts.push_back(
                Unescaped(std::regex_replace(page.prose.substr(at + 5, end - at - 5), std::regex("</?code>"), "")));
            page.prose.erase(at, end + 6 - at);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace

TEST(GuideMembers, TheArgumentCounterReadsCallsAsTheEnginesDo)
{
    std::size_t end = 0;
    EXPECT_EQ(CountBracketArguments(")", &end), 0u);
    EXPECT_EQ(CountBracketArguments("a, f(b, c), \"d, e\")", &end), 3u);
    EXPECT_EQ(end, 18u);
    EXPECT_EQ(CountStatementArguments(" 3, \"cycles\"   ' a comment, with a comma"), 2u);
    EXPECT_EQ(CountStatementArguments("    ' only a comment"), 0u);
}

TEST(GuideMembers, EveryMethodTheGuideNamesIsShownWithItsArguments)
{
    const auto& methods = MethodArgumentCounts();
    ASSERT_GT(methods.size(), 100u);
    const std::vector<GuidePage> pages = GuidePages();
    ASSERT_GE(pages.size(), 5u);
    int named = 0;
    const std::regex code("<code>([^<]*)</code>");
    const std::regex name("^\\s*(?:[A-Za-z_][A-Za-z0-9_]*\\.)?([A-Za-z_][A-Za-z0-9_]*)([\\s\\S]*)$");
    for (const GuidePage& page : pages)
        for (auto it = std::sregex_iterator(page.prose.begin(), page.prose.end(), code); it != std::sregex_iterator();
             ++it) {
            const std::string text = Unescaped((*it)[1].str());
            std::smatch m;
            if (!std::regex_match(text, m, name))
                continue;
            const auto method = methods.find(m[1].str());
            if (method == methods.end())
                continue;
            const std::string rest = m[2].str();
            if (!rest.empty() && rest[0] == ':')
                continue;  // a message that starts with the member's name
            if (rest == " " || rest == "(")
                continue;  // what is typed to see the member's tip
            ++named;
            ASSERT_FALSE(rest.empty() || rest[0] != '(')
                << page.name << ": " << text << " is named without its arguments";
            std::size_t close = 0;
            const std::size_t count = CountBracketArguments(rest.substr(1), &close);
            EXPECT_NE(close, std::string::npos) << page.name << ": " << text;
            EXPECT_TRUE(method->second.count(count))
                << page.name << ": " << text << " shows " << count << " argument(s), the member takes "
                << *method->second.begin();
        }
    EXPECT_GT(named, 60);
}

TEST(GuideMembers, EveryCallInTheGuidesScriptsPassesTheMembersArguments)
{
    const auto& methods = MethodArgumentCounts();
    int calls = 0;
    const std::regex member("\\.([A-Za-z_][A-Za-z0-9_]*)");
    for (const GuidePage& page : GuidePages())
        for (const std::string& script : page.scripts)
            for (auto it = std::sregex_iterator(script.begin(), script.end(), member); it != std::sregex_iterator();
                 ++it) {
                const auto method = methods.find((*it)[1].str());
                if (method == methods.end())
                    continue;
                const std::size_t after = static_cast<std::size_t>(it->position(0) + it->length(0));
                const std::string rest = script.substr(after);
                std::size_t count = 0;
                if (!rest.empty() && rest[0] == '(') {
                    std::size_t close = 0;
                    count = CountBracketArguments(rest.substr(1), &close);
                    ASSERT_NE(close, std::string::npos) << page.name << ": " << rest.substr(0, 60);
                } else {
                    count = CountStatementArguments(rest);  // VBScript without brackets
                }
                ++calls;
                const std::string line = script.substr(script.rfind('\n', after) + 1,
                                                       script.find('\n', after) - script.rfind('\n', after) - 1);
                EXPECT_TRUE(method->second.count(count))
                    << page.name << ": " << line << " passes " << count << " argument(s) to " << method->first
                    << ", which takes " << *method->second.begin();
            }
    EXPECT_GT(calls, 30);
}
