// tests/nubo/tokenizer_test.cpp: what the host sees of the tokenizer: Nubo_Tag_Parse's tag and
// text callbacks, Nubo_Tag_Attr, and the attribute text read back as the tokenizer read it.
#include "nubo.h"
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line per callback: "tag NAME [ATTRIBUTES]" (or "tag NAME NULL") and "text [RUN]".
std::string events;

// The callbacks get no context argument, so they write to the global `events`. Missing attributes
// are written as NULL without brackets, which keeps them apart from an attribute text in brackets.
void record_tag(const char* name, const char* attributes)
{
    events += std::string("tag ") + name + (attributes ? " [" + std::string(attributes) + "]"
                                                       : std::string(" NULL")) + "\n";
}

void record_text(const char* text)
{
    // The brackets make white space at the ends of a run visible, and show where one run stops and
    // the next begins.
    events += std::string("text [") + text + "]\n";
}

// Clears the log first, so each call stands alone. The length is passed along with the pointer, so
// a NUL byte inside `html` is part of the document and does not end it.
std::string parse(const std::string& html)
{
    events.clear();
    Nubo_Tag_Parse(html.data(), html.size(), record_tag, record_text);
    return events;
}

}  // namespace

// Each row gives a document and the exact log of its callbacks, so a missing, additional or
// reordered call fails as surely as a wrong string.
TEST(TagParse, CallbacksInDocumentOrder)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        // A std::string, since some rows contain U+0000. Those use the `s` suffix: converted from
        // a plain literal, "a\0b" would end after the "a".
        std::string html;
        const char* want;
    } cases[] = {
        {"tags and text", "<p class=\"a\">Hi</p>",
         "tag p [class=\"a\"]\ntext [Hi]\ntag /p NULL\n"},
        {"attribute text as written, from first name to last value",
         "<a  HREF=x  title='y &amp; z' >", "tag a [HREF=x  title='y &amp; z']\n"},
        {"no attributes, self-closing", "<br/><br /><hr>",
         "tag br NULL\ntag br NULL\ntag hr NULL\n"},
        {"a valueless attribute and an empty value", "<input disabled x=>",
         "tag input [disabled x=]\n"},
        {"an end tag's attributes are dropped", "</div class=x>", "tag /div NULL\n"},
        {"names lower-cased", "<DIV Id=1></DiV>", "tag div [Id=1]\ntag /div NULL\n"},
        {"comments and DOCTYPEs split runs", "<!DOCTYPE html>a<!--c-->b<![CDATA[x]]>c",
         "text [a]\ntext [b]\ntext [c]\n"},
        {"character references", "&lt;&#x41;&#128;&#0;&bogus;&notit;&amp",
         "text [<A\xE2\x82\xAC\xEF\xBF\xBD&bogus;\xC2\xACit;&]\n"},
        {"U+0000 in text becomes U+FFFD", "a\0b"s, "text [a\xEF\xBF\xBD" "b]\n"},
        {"U+0000 in attribute text becomes U+FFFD", "<a x=\"\0\">"s,
         "tag a [x=\"\xEF\xBF\xBD\"]\n"},
        {"invalid UTF-8 passes through", "\xFF\xC3(<b>\x80", "text [\xFF\xC3(]\ntag b NULL\n"
                                                              "text [\x80]\n"},
        {"newlines normalised", "a\r\nb\rc", "text [a\nb\nc]\n"},
        {"RCDATA after title", "<title>a<b>&amp;</titlex></TITLE>",
         "tag title NULL\ntext [a<b>&</titlex>]\ntag /title NULL\n"},
        {"RAWTEXT after style", "<style>p{}</p>&amp;</style>",
         "tag style NULL\ntext [p{}</p>&amp;]\ntag /style NULL\n"},
        {"script data with an escape", "<script><!--<script></script>--></script>x",
         "tag script NULL\ntext [<!--<script></script>-->]\ntag /script NULL\ntext [x]\n"},
        {"PLAINTEXT to the end", "<plaintext></plaintext><p>",
         "tag plaintext NULL\ntext [</plaintext><p>]\n"},
        {"end of input inside a tag drops it", "a<b c=\"d", "text [a]\n"},
        {"a lone < is text", "a < b <", "text [a < b <]\n"},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and `what` tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.html), c.want) << c.what;
}

TEST(TagParse, EmptyDocumentAndLengthBound)
{
    // This test calls Nubo_Tag_Parse directly, for its return value and for lengths of its own
    // choosing, so it has to clear the log itself.
    events.clear();
    EXPECT_EQ(Nubo_Tag_Parse(nullptr, 0, record_tag, record_text), 0);
    EXPECT_EQ(Nubo_Tag_Parse("<p>", 0, record_tag, record_text), 0);
    EXPECT_EQ(events, "");

    const char page[] = "<p>xy</p>";     // only the first 4 bytes belong to the document
    // Four bytes are "<p>x": the tag and one letter. The "y" and the end tag lie beyond the bound
    // and must leave no trace in the log.
    Nubo_Tag_Parse(page, 4, record_tag, record_text);
    EXPECT_EQ(events, "tag p NULL\ntext [x]\n");

    // Both callbacks may be null. The length is sizeof less one to leave out the literal's
    // terminating NUL.
    EXPECT_EQ(Nubo_Tag_Parse(page, sizeof page - 1, nullptr, nullptr), 0);
}

// Covers the lookup rules: names match in any case but only as a whole, the first of several
// duplicates wins, and values come back decoded. In an attribute "&copy=" stays as written,
// because a reference without its semicolon is not decoded before "=", while "&copy;=" is.
TEST(TagAttr, FindsDecodedValues)
{
    const struct {
        const char* attributes;
        const char* name;
        // An attribute without a value gives "", so nullptr is left to mean that there is no such
        // attribute. In "x= y=1" the space after "=" is skipped, and the value of x is "y=1".
        const char* want;       // nullptr: absent
    } cases[] = {
        {"href=x", "href", "x"},
        {"HREF='x'", "href", "x"},
        {"href=\"x\"", "HrEf", "x"},
        {"a=1 A=2 a=3", "a", "1"},
        {"title=\"a &amp; b &lt;&#x263a;\"", "title", "a & b <\xE2\x98\xBA"},
        {"href=\"?a=1&copy=2\"", "href", "?a=1&copy=2"},
        {"href=\"?a=1&copy;=2\"", "href", "?a=1\xC2\xA9=2"},
        {"href=?x&amp;y&lt", "href", "?x&y<"},
        {"alt=\"a\r\nb\"", "alt", "a\nb"},
        {"disabled", "disabled", ""},
        {"x= y=1", "x", "y=1"},
        {"alt=\"unclosed", "alt", "unclosed"},
        {"class=a id=b", "id", "b"},
        {"class=a", "id", nullptr},
        {"", "id", nullptr},
        {"data-href=x", "href", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = Nubo_Tag_Attr(c.attributes, c.name);
        // The absent case needs a pointer comparison; EXPECT_STREQ compares the characters of the
        // two strings.
        if (!c.want)
            EXPECT_EQ(got, nullptr) << c.attributes << " / " << c.name;
        else
            EXPECT_STREQ(got, c.want) << c.attributes << " / " << c.name;
    }
    // A null attribute text, which is what the tag callback receives for a tag without attributes,
    // finds nothing, and neither does a null name.
    EXPECT_EQ(Nubo_Tag_Attr(nullptr, "id"), nullptr);
    EXPECT_EQ(Nubo_Tag_Attr("id=1", nullptr), nullptr);
}

// Whatever a start tag looks like, its attribute text read again on its own gives exactly the
// attributes that the tokenizer read in place.
TEST(TagAttr, AttributeTextReadsBackAsInPlace)
{
    // Copies each tag, so it can still be examined once run() has returned.
    struct Keep : nubo::TokenSink {
        std::vector<nubo::Tag> tags;
        void characters(std::string_view) override {}
        void tag(const nubo::Tag& tag) override { tags.push_back(tag); }
        void comment(const std::string&) override {}
        void doctype(const nubo::Doctype&) override {}
    };
    // Forms where the end of a name or value is easy to misjudge: a slash inside an unquoted
    // value, a quote inside a name, no space after a closing quote, "=" where a name should start,
    // and repeated names.
    const char* tags[] = {
        "<a x=1/>",          "<a/x>",           "<a =x>",         "<a x\"y=z>",
        "<a x='1'y=2>",      "<a x=&amp>",      "<a x=\"&ampz\" X=2 x=3>",
        "<a x = \"1\" / y>", "<a x=a&b;c&lt>",  "<a \t\nx\n=\ny\r\n>",
    };
    for (const char* html : tags) {
        Keep sink;
        nubo::Tokenizer tokenizer(html, std::char_traits<char>::length(html), &sink);
        tokenizer.set_keep_attributes(true);
        tokenizer.run();
        // An ASSERT, because the next line needs the element to exist.
        ASSERT_EQ(sink.tags.size(), 1u) << html;
        const nubo::Tag& tag = sink.tags[0];
        // The offsets count from the start of the input and the end is exclusive: in "<a x=1/>"
        // they are 3 and 7, and the text is "x=1/", since the slash belongs to the unquoted value.
        std::string text(html + tag.raw_begin, tag.raw_end - tag.raw_begin);
        nubo::AttributeIterator it(text);
        size_t i = 0;
        for (; it.next(); ++i) {
            // Has to stop the test before the index below goes out of range. The check after the
            // loop catches the opposite case, too few attributes read back.
            ASSERT_LT(i, tag.attributes.size()) << html << " read back from [" << text << "]";
            EXPECT_EQ(it.name(), tag.attributes[i].name) << html;
            EXPECT_EQ(it.value(), tag.attributes[i].value) << html;
        }
        EXPECT_EQ(i, tag.attributes.size()) << html << " read back from [" << text << "]";
    }
}

// Past a handful of attributes the duplicate test changes method; the first still wins.
TEST(TagAttr, DuplicatesAmongManyAttributes)
{
    // Builds a0=0 to a39=39, each value equal to the number in its name, so a wrong match shows in
    // the result.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "a" + std::to_string(i) + "=" + std::to_string(i) + " ";
    // Repeats three names after all forty, one of them in upper case, and adds a new one, a40.
    // "late" would come back if a later duplicate replaced the first.
    text += "A20=late a39=late a2=late a40=40";
    EXPECT_STREQ(Nubo_Tag_Attr(text.c_str(), "a20"), "20");
    EXPECT_STREQ(Nubo_Tag_Attr(text.c_str(), "a39"), "39");
    // "a2" also begins a20 to a29, so this shows as well that whole names are compared.
    EXPECT_STREQ(Nubo_Tag_Attr(text.c_str(), "a2"), "2");
    EXPECT_STREQ(Nubo_Tag_Attr(text.c_str(), "a40"), "40");
    nubo::AttributeIterator it(text);
    int count = 0;
    while (it.next())
        ++count;
    // Forty attributes and a40; the three repeats are not returned.
    EXPECT_EQ(count, 41);
}
