/*
 * Loads small HTML pages held in GBK bytes into HtmlDocument objects and compares what lookups,
 * selectors, serialisation and text reading give back. Pages are parsed by one helper; a match
 * list is flattened into a comma-joined string, so one string comparison checks its content, order
 * and duplicates together. The two shared fixture pages are constants and each test parses its own
 * copy, so the tests depend on no order. The later tests build very deep or badly nested pages to
 * pin down where a page is still read and where it is replaced by the empty document.
 */
#include "data/HtmlDocument.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string_view>

#include "data/Text.h"

using tovanu::HtmlDocument;
using tovanu::HtmlElementList;

namespace {

// Each match as its id, or its lower-case tag name when it has none, joined by commas.
std::string Describe(const HtmlElementList& list) {
    // A list without matches leaves this empty, so an expected "" in the tables below means that
    // nothing was found.
    std::string out;
    // Positions run from 1 to GetLength() inclusive. Starting at 0 would add an empty node in
    // front and miss the last match.
    for (int i = 1; i <= list.GetLength(); ++i) {
        const HtmlDocument item = list.GetItem(i);
        std::string id = item.GetId();
        if (!out.empty()) out += ',';
        // An element with neither id nor tag name adds nothing after its comma. The tag name is
        // lowered because HTML elements report it in upper case: INPUT becomes "input".
        out += id.empty() ? tovanu::text::ToLowerAscii(item.GetTagName()) : id;
    }
    return out;
}

// Returned by value, so each test owns a page of its own. A failed load is recorded with
// EXPECT_TRUE, since the ASSERT forms return without a value and cannot be used in a function that
// returns one.
HtmlDocument Loaded(const std::string& html) {
    HtmlDocument document;
    EXPECT_TRUE(document.Load(html));
    return document;
}

// The value the consignment flow reads: first match of the name selector, attribute value.
std::string FieldValue(const HtmlDocument& page, const std::string& name) {
    // The name is placed between single quotes unescaped, so it must not contain a quote or a
    // backslash. Without a match, GetItem(1) is the empty node, whose attributes read as "". A
    // missing field, a field with value="" and one with no value attribute therefore all give the
    // same result.
    return page.QuerySelectorAll("[name='" + name + "']").GetItem(1).GetAttribute("value");
}

// A consignment-style form; its scripts would change values if they ran.
const std::string kFormPage =
    "<html><head><title>\xB7\xA2\xBB\xF5</title>"
    "<script>document.getElementsByName('tradeId')[0].value = 'script';</script></head>"
    "<body onload=\"document.getElementById('x').value = 'onload'\"><form id=\"consign\">"
    "<input type=\"hidden\" name=\"tradeId\" value=\"111\">"
    "<input type=\"text\" name=\"tradeId\" value=\"222\">"
    "<input name=\"empty\" value=\"\"><input name=\"bare\">"
    "<input name=\"receiver\" value=\"\xD5\xC5\xC8\xFD\">"  // 张三
    "<input name=\"query\" value=\"a=1&amp;b=2\">"
    "<input id=\"x\" name=\"x\" value=\"html\">"
    "<script>document.querySelector(\"[name='late']\").value = 'script';</script>"
    "<input name=\"late\" value=\"written\">"
    "<textarea name=\"memo\">not a value attribute</textarea>"
    "</form></body></html>";

// Values come from the markup as parsed, with entities decoded: a=1&amp;b=2 is read as a=1&b=2.
TEST(HtmlDocumentForm, FieldValuesReadByNameSelector) {
    const HtmlDocument page = Loaded(kFormPage);
    struct Case {
        std::string field, expected;
    } cases[] = {
        {"tradeId", "111"},  // the first of two
        {"missing", ""},      {"empty", ""},
        {"bare", ""},         {"receiver", "\xD5\xC5\xC8\xFD"},  // Chinese comes back as GBK
        {"query", "a=1&b=2"}, {"x", "html"},                     // onload never runs
        {"late", "written"},                                     // nor does an inline script
        {"memo", ""},  // textarea text is not its value attribute
        {"_tb_token_", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldValue(page, c.field), c.expected) << c.field;
}

TEST(HtmlDocumentForm, LengthOfNameSelector) {
    const HtmlDocument page = Loaded(kFormPage);
    EXPECT_EQ(page.QuerySelectorAll("[name='tradeId']").GetLength(), 2);
    EXPECT_EQ(page.QuerySelectorAll("[name='missing']").GetLength(), 0);
    // Both inputs of the same name stay reachable by position, in document order, although the
    // field reader above takes just the first.
    EXPECT_EQ(page.QuerySelectorAll("[name='tradeId']").GetItem(2).GetAttribute("value"), "222");
    EXPECT_EQ(page.GetTitle(), "\xB7\xA2\xBB\xF5");
}

// The page and the selector are both handed over in GBK, so both have to be converted the same way
// before they are compared. If one were left as it is, the name would not match and the value
// would read as "".
TEST(HtmlDocumentForm, GbkPageTextAndSelectorsMeetInUtf8) {
    // A GBK name in both the page and the selector.
    const HtmlDocument page =
        Loaded("<input name=\"\xCA\xD5\xBC\xFE\xC8\xCB\" value=\"\xB5\xD8\xD6\xB7\">");
    EXPECT_EQ(FieldValue(page, "\xCA\xD5\xBC\xFE\xC8\xCB"), "\xB5\xD8\xD6\xB7");
    // A character GBK cannot hold comes back as '?'.
    EXPECT_EQ(FieldValue(Loaded("<input name=n value=\"a&#x1F600;b\">"), "n"), "a?b");
}

// Each element written here carries an id, so that a match can be named. The mix of cases is
// deliberate input: class "Text" with a capital, a tag and attribute names in upper case, and
// "box" both as a whole class and as the start of "box-small". The divs #o and #n are nested so
// that a child step and a descendant step give different answers.
const std::string kSelectorPage =
    "<div id=\"d1\" class=\"box main\" data-x=\"1\">"
    "<p id=\"p1\" class=\"Text\">one <span id=\"s1\" class=\"box\">x</span></p>"
    "<ul id=\"u1\"><li id=\"l1\"><a id=\"a1\" href=\"/x\" name=\"link\">a</a></li>"
    "<li id=\"l2\" class=\"box-small\">b</li></ul></div>"
    "<form id=\"f1\"><input id=\"i1\" class=\"x\" name=\"y\" type=\"text\">"
    "<input id=\"i2\" class=\"x\" name=\"z\"><INPUT ID=\"i3\" NAME=\"y\" value=\"\xD6\xD0\"></form>"
    "<form id=\"f2\"><div id=\"o\"><div id=\"n\"><span id=\"t\"></span></div></div></form>"
    "<my-widget id=\"w\"></my-widget>";

// Results are a union in document order with no element twice, whatever the order of the comma
// parts: "#i1, [name='y'], input#i1" meets i1 three times and lists it once. Tag and attribute
// names ignore case, while ids, classes and these attribute values do not. [class|='box'] takes s1
// (exactly "box") and l2 ("box-small") but not d1, whose value is "box main". In [id='a\31'] the
// CSS escape \31 is the character "1", so it finds a1.
TEST(HtmlDocumentSelector, MatchesEachFormInDocumentOrder) {
    const HtmlDocument page = Loaded(kSelectorPage);
    struct Case {
        std::string selector, expected;
    } cases[] = {
        {"li", "l1,l2"},
        {"LI", "l1,l2"},
        {"*", "html,head,body,d1,p1,s1,u1,l1,a1,l2,f1,i1,i2,i3,f2,o,n,t,w"},
        {"#p1", "p1"},
        {"#P1", ""},
        {".box", "d1,s1"},
        {".box.main", "d1"},
        {".text", ""},
        {"[name]", "a1,i1,i2,i3"},
        {"[name='y']", "i1,i3"},
        {"[name=\"y\"]", "i1,i3"},
        {"[name=y]", "i1,i3"},
        {"[NAME='y']", "i1,i3"},
        {"[ name = 'y' ]", "i1,i3"},
        {"[name='Y']", ""},
        {"[value='\xD6\xD0']", "i3"},
        {"[data-x='1']", "d1"},
        {"input.x[name='y']", "i1"},
        {"form input#i2.x", "i2"},
        {"div span", "s1,t"},
        {"div > span", "t"},
        {"p > span", "s1"},
        {"ul > li > a", "a1"},
        {"div  >  p   span", "s1"},
        {"body>div>ul>li>a", "a1"},
        // The nearest div (#n) is not a child of the form; the one above it is.
        {"form > div span", "t"},
        {"form > div > span", ""},
        {"my-widget", "w"},
        {"a[href^='/']", "a1"},
        {"[class~='main']", "d1"},
        {"[class*='ox']", "d1,s1,l2"},
        {"[class$='in']", "d1"},
        {"[class|='box']", "s1,l2"},
        {"[id='a\\31']", "a1"},
        {"#i2, li, #d1", "d1,l1,l2,i2"},
        {"#i2, [name='y'], #d1", "d1,i1,i2,i3"},
        {"#i1, [name='y'], input#i1", "i1,i3"},
        {".box, div", "d1,s1,o,n"},
    };
    for (const auto& c : cases) {
        // The selector is printed on failure, since the expected string alone would not tell which
        // row it belongs to.
        EXPECT_EQ(Describe(page.QuerySelectorAll(c.selector)), c.expected) << c.selector;
    }
}

// One unreadable part voids the whole selector instead of being skipped: "a" alone finds a1 on
// this page, but "a," finds nothing. Pseudo-classes, sibling combinators, namespaces and the case
// flag in [name='y' i] count as unreadable too. The outcome is an empty list or an empty node,
// which a caller cannot tell from a selector that matched nothing.
TEST(HtmlDocumentSelector, UnreadableSelectorsGiveEmptyList) {
    const HtmlDocument page = Loaded(kSelectorPage);
    for (const std::string selector :
         {"[name='x",      "",      "   ",   ">>", "#",  ".",        "[=a]",         "[name=]",
          "[name='y']]",   "a >",   "> a",   "a,", ",a", "a,,b",     "a:hover",      "a::before",
          "a + b",         "a ~ b", "svg|a", "1a", "#1", "[name=1]", "[name='y' i]", "div[",
          "[name='a\nb']", "li\\"}) {
        EXPECT_EQ(page.QuerySelectorAll(selector).GetLength(), 0) << selector;
        EXPECT_TRUE(page.QuerySelector(selector).IsEmpty()) << selector;
    }
}

TEST(HtmlDocumentList, ItemsAreOneBasedAndOutOfRangeIsEmpty) {
    // The page is a temporary that is gone after this statement, so the list itself has to keep
    // the parsed nodes alive for the reads below.
    const HtmlElementList list = Loaded(kSelectorPage).QuerySelectorAll("li");
    // Without an argument the first item is meant, and Item is another name for GetItem.
    EXPECT_EQ(list.GetItem().GetId(), "l1");
    EXPECT_EQ(list.Item(2).GetId(), "l2");
    // The page has two li elements, so 3 is the first position past the end and 0 is the one just
    // before the start.
    for (int index : {0, -1, 3, 1000}) {
        // The empty node answers each of these calls with an empty string, zero, false or another
        // empty result. Chains such as GetItem(1).GetAttribute("value") rely on this and need no
        // check in between.
        const HtmlDocument empty = list.GetItem(index);
        EXPECT_TRUE(empty.IsEmpty()) << index;
        EXPECT_EQ(empty.GetAttribute("id"), "");
        EXPECT_EQ(empty.GetTagName(), "");
        EXPECT_EQ(empty.GetOuterHtml(), "");
        EXPECT_EQ(empty.GetInnerText(), "");
        // Zero is no DOM node type; those begin at 1.
        EXPECT_EQ(empty.GetNodeType(), 0);
        EXPECT_FALSE(empty.HasAttributes());
        EXPECT_FALSE(empty.HasChildNodes());
        EXPECT_FALSE(empty.HasAttribute("id"));
        EXPECT_EQ(empty.QuerySelectorAll("*").GetLength(), 0);
        EXPECT_EQ(empty.QuerySelectorAllWithin("*").GetLength(), 0);
        EXPECT_EQ(empty.GetChildNodes().GetLength(), 0);
        EXPECT_TRUE(empty.GetParent().IsEmpty());
        EXPECT_TRUE(empty.GetBody().IsEmpty());
    }
    // A list that was never filled behaves like one without matches.
    EXPECT_EQ(HtmlElementList().GetLength(), 0);
    EXPECT_TRUE(HtmlElementList().GetItem().IsEmpty());
}

TEST(HtmlDocumentOwnership, ElementsOutliveTheirDocumentObject) {
    // Both are declared outside the block so that they are still in use after the page object has
    // been destroyed.
    HtmlDocument element;
    HtmlElementList list;
    {
        HtmlDocument page = Loaded(kFormPage);
        element = page.GetElementById("x");
        list = page.QuerySelectorAll("[name='tradeId']");
        // Loading another page releases this object's hold on the first one.
        page.Load("<p>other</p>");
        // The page object now sees the new content alone, while the element and the list taken
        // earlier still belong to the first page.
        EXPECT_EQ(page.QuerySelectorAll("input").GetLength(), 0);
    }
    EXPECT_EQ(element.GetAttribute("value"), "html");
    // Moving to the parent shows that the whole tree is still there, not just the node that was
    // taken.
    EXPECT_EQ(element.GetParent().GetId(), "consign");
    EXPECT_EQ(list.GetLength(), 2);
    EXPECT_EQ(list.GetItem(2).GetAttribute("value"), "222");

    HtmlElementList attached;
    attached.Attach(list);
    HtmlDocument wrapper;
    wrapper.Attach(attached.GetItem(1));
    // The original list is emptied before the wrapper is read. The wrapper must therefore hold the
    // nodes through its own attachment and not through this variable.
    list = HtmlElementList();
    EXPECT_EQ(wrapper.GetAttribute("value"), "111");
    EXPECT_EQ(wrapper.NewEmptyNode().GetNodeType(), 0);
}

// The two searches differ in what they see around the node. QuerySelectorAll tests the node's
// descendants in their original page. QuerySelectorAllWithin parses the node's HTML again as a
// page of its own, with a new html and body around it.
TEST(HtmlDocumentWithin, SearchesOnlyTheSubtreeOnAFreshParse) {
    const HtmlDocument page = Loaded(
        "<section id=\"sec\"><div id=\"a\"><span class=\"k\" id=\"k1\"></span></div></section>"
        "<span class=\"k\" id=\"k2\"></span>");
    const HtmlDocument a = page.GetElementById("a");
    EXPECT_EQ(Describe(a.QuerySelectorAll(".k")), "k1");
    // k2 has the class and is named by id, but lies outside #a, so it is left out; k1 fits two of
    // the parts and is listed once.
    EXPECT_EQ(Describe(a.QuerySelectorAll("#k1, #k2, [class='k']")), "k1");
    EXPECT_EQ(Describe(a.QuerySelectorAllWithin(".k")), "k1");
    // The node itself is part of the fresh page; for QuerySelectorAll it is not below itself.
    EXPECT_EQ(Describe(a.QuerySelectorAllWithin("#a")), "a");
    EXPECT_EQ(Describe(a.QuerySelectorAll("#a")), "");
    // Ancestors outside the node count only for QuerySelectorAll.
    EXPECT_EQ(Describe(a.QuerySelectorAll("section .k")), "k1");
    EXPECT_EQ(Describe(a.QuerySelectorAllWithin("section .k")), "");
    // In the fresh page #a sits directly under body. In the original page its parent is the
    // section, so there this path would not lead to k1.
    EXPECT_EQ(Describe(a.QuerySelectorAllWithin("body > div > .k")), "k1");
    EXPECT_EQ(Describe(page.QuerySelectorAllWithin(".k")), "k1,k2");
}

TEST(HtmlDocumentHtml, SerialisesAndRoundTrips) {
    // The fragment is already in the form the serialiser writes: quoted attributes, &nbsp; for the
    // hard space, no end tag on br and img, and script text left unescaped. That is why it can be
    // compared byte for byte; other spellings are normalised, as the cases further down show.
    const std::string fragment =
        "<div id=\"r\" title=\"a &quot;q&quot; &amp; b\">"
        "<p>x &lt; y &amp; z&nbsp;\xD6\xD0</p><br><img src=\"i.png\" alt=\"\"><!--note-->"
        "<script>if (a < b && c) {}</script><my-widget flag=\"\"></my-widget></div>";
    const HtmlDocument div = Loaded(fragment).GetElementById("r");
    EXPECT_EQ(div.GetOuterHtml(), fragment);
    // The expected inner part starts after the first '>', which ends the start tag because the
    // attributes contain none, and leaves out the six characters of the closing tag.
    EXPECT_EQ(div.GetInnerHtml(),
              fragment.substr(fragment.find('>') + 1, fragment.size() - fragment.find('>') - 1 -
                                                          std::string("</div>").size()));
    // A second parse and serialisation must change nothing, otherwise entities would be escaped
    // once more on each pass.
    EXPECT_EQ(Loaded(div.GetOuterHtml()).GetElementById("r").GetOuterHtml(), fragment);

    // Attributes as written, without a value, or in upper case all come out one way.
    EXPECT_EQ(Loaded("<P ID=p Class='a\"b' hidden>t</P>").GetElementById("p").GetOuterHtml(),
              "<p id=\"p\" class=\"a&quot;b\" hidden=\"\">t</p>");
    const HtmlDocument document = Loaded("<!DOCTYPE html><title>t</title>");
    // The parser adds the missing html, head and body, so even a short page is written out with
    // all three.
    EXPECT_EQ(document.GetOuterHtml(),
              "<!DOCTYPE html><html><head><title>t</title></head><body></body></html>");
    // A document node has no tag of its own to leave out, so its inner and outer forms are equal.
    EXPECT_EQ(document.GetInnerHtml(), document.GetOuterHtml());
}

TEST(HtmlDocumentText, TextContentAndRenderedText) {
    const HtmlDocument page = Loaded(
        "<div id=\"t\">Hello   <b>world</b>\n<p>Para one</p><p>Two<br>lines</p>"
        "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
        "<script>var x;</script><style>p{}</style><span hidden>gone</span>"
        "<pre>  kept\n  </pre>\xD6\xD0</div>");
    const HtmlDocument div = page.GetElementById("t");
    // Text content joins all text below the node as it stands, including scripts, styles and
    // hidden elements, with nothing inserted between blocks or cells.
    EXPECT_EQ(div.GetTextContent(),
              "Hello   world\nPara oneTwolinesabcvar x;p{}gone  kept\n  \xD6\xD0");
    // Traced: runs of spaces shrink to one, a paragraph is set off by an empty line (two CR LF),
    // br gives one CR LF, cells are parted by a tab and rows by CR LF. Script, style and the
    // hidden span are dropped. Inside pre the spaces stay, and its line feed becomes CR LF.
    const std::string rendered =
        "Hello world\r\n\r\nPara one\r\n\r\nTwo\r\nlines\r\n\r\na\tb\r\nc\r\n  kept\r\n  \r\n"
        "\xD6\xD0";
    EXPECT_EQ(div.GetInnerText(), rendered);
    EXPECT_EQ(div.GetOuterText(), rendered);
    // Text nodes and comments have text content but no rendered text.
    const HtmlElementList children =
        Loaded("<p id=p>a<!--c--></p>").GetElementById("p").GetChildNodes();
    ASSERT_EQ(children.GetLength(), 2);
    EXPECT_EQ(children.GetItem(1).GetTextContent(), "a");
    EXPECT_EQ(children.GetItem(2).GetTextContent(), "c");
    EXPECT_EQ(children.GetItem(1).GetInnerText(), "");
    // As in the DOM, a document node has no text content of its own; it has to be read from an
    // element such as the body.
    EXPECT_EQ(page.GetTextContent(), "");
}

TEST(HtmlDocumentDom, NodePropertiesAndLookups) {
    const HtmlDocument page = Loaded(
        "<html><head><title>  A \n  b  </title></head><body>"
        "<a id=\"l\" href=\"/next?a=1&amp;b=2\" title=\"tip\" class=\"c1  c2\">x</a>"
        "<div id=\"d\" href=\"/no\" class=\"c2\"><!--c-->t</div>"
        "<input name=\"n\"><select name=\"n\"></select><svg><foreignObject id=\"fo\"/></svg>"
        "</body></html>");
    EXPECT_EQ(page.GetNodeType(), 9);
    // The title is trimmed and its inner white space reduced to single spaces, so the line break
    // in the source disappears.
    EXPECT_EQ(page.GetTitle(), "A b");
    EXPECT_EQ(page.GetTagName(), "");

    const HtmlDocument link = page.GetElementById("l");
    EXPECT_EQ(link.GetNodeType(), 1);
    EXPECT_EQ(link.GetTagName(), "A");
    // On an element the title is its attribute, on a document the text of the title element.
    EXPECT_EQ(link.GetTitle(), "tip");
    // The class attribute keeps both spaces as written; it is split into names only when searching
    // by class.
    EXPECT_EQ(link.GetClassName(), "c1  c2");
    // The address comes back as written in the page, entities decoded but not completed with a
    // host.
    EXPECT_EQ(link.GetHref(), "/next?a=1&b=2");
    EXPECT_TRUE(link.HasAttribute("HREF"));
    EXPECT_FALSE(link.HasAttribute("name"));
    EXPECT_TRUE(link.HasAttributes());
    EXPECT_TRUE(link.HasChildNodes());

    const HtmlDocument div = page.GetElementById("d");
    EXPECT_EQ(div.GetHref(), "");  // href means nothing on a div
    const HtmlElementList children = div.GetChildNodes();
    ASSERT_EQ(children.GetLength(), 2);
    EXPECT_EQ(children.GetItem(1).GetNodeType(), 8);
    EXPECT_EQ(children.GetItem(2).GetNodeType(), 3);
    EXPECT_FALSE(children.GetItem(2).HasChildNodes());
    // Elements inside svg keep their mixed-case name, whereas HTML elements report theirs in upper
    // case.
    EXPECT_EQ(page.GetElementById("fo").GetTagName(), "foreignObject");

    EXPECT_EQ(Describe(page.GetElementsByTagName("A")), "l");
    EXPECT_EQ(Describe(page.GetElementsByName("n")), "input,select");
    // The argument is a list of names split at white space. All of them must be present, in any
    // order, so "c2 c1" leaves just the link.
    EXPECT_EQ(Describe(page.GetElementsByClassName(" c2 ")), "l,d");
    EXPECT_EQ(Describe(page.GetElementsByClassName("c2 c1")), "l");
    EXPECT_EQ(page.GetElementsByClassName("").GetLength(), 0);
    EXPECT_EQ(page.GetAll().GetLength(), page.GetElementsByTagName("*").GetLength());
    // The ten are html, head, title, body, a, div, input, select, svg and foreignObject. From the
    // body six remain, because a node is not counted among its own descendants.
    EXPECT_EQ(page.GetAll().GetLength(), 10);
    EXPECT_EQ(page.GetBody().GetAll().GetLength(), 6);
    EXPECT_TRUE(page.GetElementById("").IsEmpty());
    EXPECT_TRUE(page.GetElementById("missing").IsEmpty());

    // GetBody works from any element here by going to the page that owns it, not by searching
    // below the element.
    EXPECT_EQ(link.GetBody().GetTagName(), "BODY");
    const HtmlDocument html = page.GetBody().GetParent();
    EXPECT_EQ(html.GetTagName(), "HTML");
    // The document node is the parent of html and the top of the tree; one step further gives the
    // empty node.
    EXPECT_EQ(html.GetParent().GetNodeType(), 9);
    EXPECT_TRUE(html.GetParent().GetParent().IsEmpty());
    EXPECT_EQ(page.QuerySelector("[name='n']").GetTagName(), "INPUT");

    HtmlDocument empty;
    EXPECT_TRUE(empty.CreateEmpty());
    EXPECT_EQ(Describe(empty.GetAll()), "html,head,body");
    EXPECT_FALSE(empty.GetBody().HasChildNodes());
}

// Runs `work` on a thread with a small stack, where deep recursion would crash.
void RunOnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The size must be set before the thread is created, as the attributes are read at creation.
    // With 128 KB, one stack frame per level would leave about 32 bytes for each of 4,000 levels.
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // the work itself travels through the void pointer.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)),
              0);
    // Joining before returning keeps `work` valid for as long as the thread uses it, and lets the
    // caller read the results afterwards.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(HtmlDocumentDepth, DeepPagesAreWalkedWithoutRecursion) {
    // Nearly as deep as a page may nest (see the next test).
    constexpr int kDepth = 4000;
    std::string html;
    for (int i = 0; i < kDepth; ++i)
        html += "<div>";
    html += "<span id=\"deep\">x</span>";
    const HtmlDocument page = Loaded(html);
    int matches = 0;
    std::size_t outerSize = 0, textSize = 0, renderedSize = 0;
    RunOnSmallStack([&] {
        // The parent of the span is the innermost div, but the div directly under body is the
        // outermost, so the match has to climb through nearly all 4,000 levels.
        matches = page.QuerySelectorAll("body > div div > span#deep").GetLength();
        const HtmlDocument body = page.GetBody();
        outerSize = body.GetOuterHtml().size();
        textSize = body.GetTextContent().size();
        renderedSize = body.GetInnerText().size();
    });
    // gumbo's own parse is not held to a small stack, so the fresh parse runs on the main one.
    matches += page.GetBody().QuerySelectorAllWithin("span").GetLength();
    // One match comes from the original page and one from the fresh parse.
    EXPECT_EQ(matches, 2);
    // The divs were left open in the source but are written out closed: 4,000 times 11 characters
    // plus 37 for the body and the span give 44,037.
    EXPECT_EQ(outerSize, kDepth * std::string("<div></div>").size() +
                             std::string("<body><span id=\"deep\">x</span></body>").size());
    EXPECT_EQ(textSize, 1u);
    EXPECT_EQ(renderedSize, 1u);
}

std::string Repeated(std::string_view piece, int times) {
    std::string out;
    // Reserving once avoids repeated growth; 300,000 times "<object>" is 2.4 MB.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// What counts is how deep elements end up nested, not how many tags there are: 5,000 unclosed
// links are read, since each link closes the one before, while 5,000 open divs are refused. For
// plain divs the limit lies between 4,000 and 5,000.
TEST(HtmlDocumentDepth, PagesNestedBeyondAnyRealPageReadEmpty) {
    struct Case {
        const char* name;
        std::string html;
        const char* tag;  // counted with GetElementsByTagName
        // The number follows HTML tree building, not the tags written. For 1,100 times
        // "<button><b>x" it is 2199: the first button brings one b, and each of the other 1,099
        // brings its own and a reopened one, 1 + 2 * 1,099.
        int count;        // 0: the page was refused
    } cases[] = {
        {"300,000 nested objects", Repeated("<object>", 300000), "object", 0},
        {"100,000 nested divs", Repeated("<div>", 100000), "div", 0},
        {"self-closing divs nest in HTML", Repeated("<div/>", 5000), "div", 0},
        {"misnested formatting keeps the block open", Repeated("<b><div></b>", 3000), "div", 0},
        {"deep but closed", Repeated("<div>", 1000) + Repeated("</div>", 1000), "div", 1000},
        // Tags that close their open sibling, and self-closing foreign elements.
        {"unclosed list items", "<ul>" + Repeated("<li>x", 5000) + "</ul>", "li", 5000},
        {"unclosed rows and cells", "<table>" + Repeated("<tr><td>a<td>b", 3000) + "</table>", "td",
         6000},
        {"unclosed paragraphs and options",
         Repeated("<p>x", 3000) + "<select>" + Repeated("<option>o", 3000) + "</select>", "option",
         3000},
        {"svg paths", "<svg>" + Repeated("<path d='M0 0'/>", 5000) + "</svg>", "path", 5000},
        {"tags inside scripts and comments",
         "<script>" + Repeated("<div>", 5000) + "</script><!--" + Repeated("<div>", 5000) +
             "--><div title='<div><div>'></div>",
         "div", 1},
        {"misnested formatting that closes", Repeated("<b><i>x</b></i>", 3000), "b", 3000},
        // Unclosed tags that HTML tree building closes or ignores by itself:
        // browsers read such pages fine. Counts as gumbo gives them.
        {"unclosed links", Repeated("<a href='#'>x", 1100), "a", 1100},
        {"unclosed buttons", Repeated("<button>x", 1100), "button", 1100},
        {"unclosed nobr", Repeated("<nobr>x", 1100), "nobr", 1100},
        {"nested forms are ignored", Repeated("<form>", 1100), "form", 1},
        {"5,000 unclosed links", Repeated("<a href='#'>x", 5000), "a", 5000},
        {"5,000 unclosed buttons", Repeated("<button>x", 5000), "button", 5000},
        {"5,000 unclosed nobr", Repeated("<nobr>x", 5000), "nobr", 5000},
        {"5,000 nested forms", Repeated("<form>", 5000), "form", 1},
        {"form end tags close only the form", Repeated("<form><div></form>", 3000), "div", 3000},
        {"blocks in ignored forms", Repeated("<form><div>", 1100), "div", 1100},
        {"formatting reopened in each button", Repeated("<button><b>x", 1100), "b", 2199},
        {"misnested formatting 1,100 deep", Repeated("<b><div></b>", 1100), "div", 1100},
        {"misnested formatting 2,000 deep", Repeated("<b><div></b>", 2000), "div", 2000},
        {"4,000 nested divs", Repeated("<div>", 4000), "div", 4000},
        {"5,000 nested divs", Repeated("<div>", 5000), "div", 0},
        {"links in unclosed divs", Repeated("<a><div>x", 5000), "div", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlDocument page;
        // Load returns true for a refused page as well, so its result does not tell a caller that
        // the content was dropped.
        ASSERT_TRUE(page.Load(c.html));
        EXPECT_EQ(page.GetElementsByTagName(c.tag).GetLength(), c.count);
        // None of these pages holds a span, so zero is right whether the page was read or refused.
        EXPECT_EQ(page.QuerySelectorAll("div div span").GetLength(), 0);
        // Refused pages are the empty document, as for any unusable page.
        if (c.count == 0) {
            // This separates a refused page from one that was read but lacks the tag; a count of 0
            // alone would fit both.
            EXPECT_EQ(Describe(page.GetAll()), "html,head,body");
        }
    }
}

}  // namespace
