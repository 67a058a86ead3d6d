// The parser's events and error codes over whole documents, including hostile ones.
#include <metaxml/Parser.h>

#include "WorkBufferTest.h"

#include <string>
#include <vector>

namespace {

// A null string is rendered as "<null>", so a string the parser failed to supply shows up in the
// comparison. The length comes from GetLength rather than from a terminating zero.
std::string text(XMLString* s) {
  return s == nullptr ? std::string("<null>") : std::string(reinterpret_cast<const char*>(s->Data()), s->GetLength());
}

// Records every event as one line of text.
class Recorder : public HandlerBase {
 public:
  std::vector<std::string> events;
  // The parser to cancel from inside startElement, or null to let the parse run. The recorder does
  // not own it.
  XMLDocumentScanner* cancelOn = nullptr;

  void startDocument() override { events.emplace_back("startDocument"); }
  void endDocument() override { events.emplace_back("endDocument"); }
  void startElement(XMLString* name, AttributeList& attributes) override {
    std::string line = "start " + text(name);
    // Each attribute is written as name=value:type in the order of the list, so both the order and
    // the type are part of every comparison, as in "start a x=1:CDATA d=v w:CDATA f=k:ID".
    for (unsigned i = 0; i < attributes.getLength(); ++i) {
      line += " " + text(attributes.getName(i)) + "=" + text(attributes.getValue(i)) + ":" + text(attributes.getType(i));
    }
    events.push_back(line);
    // The event is recorded before the cancel, so the element that triggers it is still in the
    // list and whatever follows it must not be.
    if (cancelOn != nullptr) {
      cancelOn->parseCancel();
    }
  }
  void endElement(XMLString* name) override { events.push_back("end " + text(name)); }
  // The separate length argument must agree with the string's own length. A mismatch adds a suffix
  // to the line, which makes the exact comparisons in the tests fail.
  void characters(XMLString* chars, unsigned length) override {
    events.push_back("chars " + text(chars) + (length == chars->GetLength() ? "" : " (bad length)"));
  }
  void ignorableWhitespace(XMLString*, unsigned) override { events.emplace_back("ignorable"); }
  void processingInstruction(XMLString* target, XMLString* data) override {
    events.push_back("pi " + text(target) + "|" + text(data));
  }
  // The brackets keep an empty system identifier visible: a notation with only a public identifier
  // gives "notation n p []".
  void notationDecl(XMLString* name, XMLString* publicId, XMLString* systemId) override {
    events.push_back("notation " + text(name) + " " + text(publicId) + " [" + text(systemId) + "]");
  }
  void unparsedEntityDecl(XMLString* name, XMLString*, XMLString* systemId, XMLString* notation) override {
    events.push_back("unparsed " + text(name) + " " + text(systemId) + " " + text(notation));
  }
  // fatalCode depends on this layout: the word "fatal", a space, the message, then a space before
  // the position.
  void fatalError(SAXParseException& e) override {
    events.push_back("fatal " + text(e.getMessage()) + " @" + std::to_string(e.getLineNumber()) + ":" +
                     std::to_string(e.getColumnNumber()));
  }
  // Joins the messages of all fatal events with commas and gives an empty string when there were
  // none. A parse that reports two errors therefore yields something like "33001,33102" and cannot
  // match a single expected code.
  [[nodiscard]] std::string fatalCode() const {
    std::string code;
    for (const std::string& e : events) {
      if (e.rfind("fatal ", 0) == 0) {
        // The message starts at index 6, after "fatal ", and runs to the next space: in "fatal
        // 33102 @4:5" that space is at 11, so five characters are taken.
        code += (code.empty() ? "" : ",") + e.substr(6, e.find(' ', 6) - 6);
      }
    }
    return code;
  }
  // Holds only when endDocument is the very last event, so an event delivered after it would also
  // make this false.
  [[nodiscard]] bool ended() const { return !events.empty() && events.back() == "endDocument"; }
};

class XMLParserTest : public WorkBufferTest {
 protected:

  // One parse as the metadata libraries frame it.
  static void parse(Recorder& recorder, const std::string& document, XMLCodeType code = XMLCODE_UTF8,
                    bool cancel = false) {
    // A new parser is made for each call, so no state of one document can reach the next. The
    // recorder stands in for all four handlers, which puts the DTD events and the errors in the
    // same ordered list as the content.
    XMLDocumentScanner* parser = CreateXMLParser();
    ASSERT_NE(parser, nullptr);
    parser->setDocumentHandler(&recorder);
    parser->setDTDHandler(&recorder);
    parser->setEntityResolver(&recorder);
    parser->setErrorHandler(&recorder);
    // Set on every call, so a recorder used for a second parse does not keep a pointer to the
    // parser destroyed at the end of the first.
    recorder.cancelOn = cancel ? parser : nullptr;
    Locator* locator = nullptr;
    // The parser is given a writable pointer, so it works on a copy that lives until the parse has
    // returned and the caller's text stays as it was.
    std::string copy = document;
    parser->parseMemBuffer(copy.data(), static_cast<int>(copy.size()), code, &locator);
    DestroyXMLParser(parser);
  }
  static std::vector<std::string> events(const std::string& document, XMLCodeType code = XMLCODE_UTF8) {
    Recorder recorder;
    parse(recorder, document, code);
    return recorder.events;
  }
  // Besides returning the code, this checks that the document did not end normally, so each row of
  // the error tables tests both. The check is non-fatal and prints the document, and the code is
  // still compared afterwards.
  static std::string fatal(const std::string& document, XMLCodeType code = XMLCODE_UTF8) {
    Recorder recorder;
    parse(recorder, document, code);
    EXPECT_FALSE(recorder.ended()) << document;
    return recorder.fatalCode();
  }
};

// Starts with a UTF-8 byte order mark and mixes both quote styles, comments outside the root, a
// DOCTYPE without a subset, a processing instruction, a predefined entity and a CDATA section. The
// truncation test cuts it at each byte, so a construct added here is tested in its unfinished
// forms too.
const char kSample[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- written by a camera -->\n"
    "<!DOCTYPE NonRealTimeMeta>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" lastUpdate='2024-05-01T10:00:00+09:00'>\n"
    "\t<Duration value=\"250\"/>\n"
    "\t<LtcChangeTable tcFps=\"25\">\n"
    "\t\t<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
    "\t</LtcChangeTable>\n"
    "\t<?merid-note keep?>\n"
    "\t<Title>A &amp; B <![CDATA[<raw>]]></Title>\n"
    "</NonRealTimeMeta>\n"
    "<!-- done -->\n";

TEST_F(XMLParserTest, SampleDocumentGivesItsEventsInOrder) {
  // The prolog and the comments give no events, and xmlns is reported like an ordinary attribute.
  // Text after a processing instruction arrives without its leading line feed: the sample has
  // "\n\t" before Title but the event is "chars \t". CDATA text is an event of its own, apart from
  // the text before it.
  const std::vector<std::string> expected = {
      "startDocument",
      "start NonRealTimeMeta xmlns=urn:schemas-merid:nonRealTimeMeta:ver.2.20:CDATA "
      "lastUpdate=2024-05-01T10:00:00+09:00:CDATA",
      "chars \n\t",
      "start Duration value=250:CDATA",
      "end Duration",
      "chars \n\t",
      "start LtcChangeTable tcFps=25:CDATA",
      "chars \n\t\t",
      "start LtcChange frameCount=0:CDATA value=00000010:CDATA status=increment:CDATA",
      "end LtcChange",
      "chars \n\t",
      "end LtcChangeTable",
      "chars \n\t",
      "pi merid-note|keep",
      "chars \t",
      "start Title",
      "chars A & B ",
      "chars <raw>",
      "end Title",
      "chars \n",
      "end NonRealTimeMeta",
      "endDocument",
  };
  EXPECT_EQ(events(kSample), expected);
}

TEST_F(XMLParserTest, ReferencesAttributesAndDeclarations) {
  struct Row {
    const char* name;
    const char* document;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"character references stay as written",
       "<a t='&#60;&lt;' u=\"&#x1F600;\">x&#1234;y&lt;z</a>",
       {"startDocument", "start a t=&#60;<:CDATA u=&#x1F600;:CDATA", "chars x", "chars &#1234;", "chars y<z", "end a",
        "endDocument"}},
      {"internal entity is parsed as content",
       "<!DOCTYPE a [<!ENTITY e 'x<b/>y'>]><a>&e;</a>",
       {"startDocument", "start a", "chars x", "start b", "end b", "chars y", "end a", "endDocument"}},
      {"an entity standing for a character reference stays text in a value",
       "<!DOCTYPE a [<!ENTITY e '&#60;'>]><a v='&e;'>&e;</a>",
       {"startDocument", "start a v=&#60;:CDATA", "chars &#60;", "end a", "endDocument"}},
      {"entity in an attribute value, first declaration binds",
       "<!DOCTYPE a [<!ENTITY e 'one'><!ENTITY e 'two'>]><a v='[&e;]'/>",
       {"startDocument", "start a v=[one]:CDATA", "end a", "endDocument"}},
      {"declared defaults follow the written attributes",
       "<!DOCTYPE a [<!ATTLIST a d CDATA 'v\nw' f ID #FIXED 'k' r CDATA #REQUIRED>]><a x='1'/>",
       {"startDocument", "start a x=1:CDATA d=v w:CDATA f=k:ID", "end a", "endDocument"}},
      {"parameter entity between declarations",
       "<!DOCTYPE a [<!ENTITY % p '<!ENTITY e \"pe\">'> %p; ]><a>&e;</a>",
       {"startDocument", "start a", "chars pe", "end a", "endDocument"}},
      {"element declarations are read for their syntax only",
       "<!DOCTYPE a [<!ELEMENT a (b,(c|d)+,e?)><!ELEMENT b EMPTY><!ELEMENT c ANY>"
       "<!ELEMENT d (#PCDATA)><!ELEMENT e (#PCDATA|b|c)*>]><a><zz/></a>",
       {"startDocument", "start a", "start zz", "end zz", "end a", "endDocument"}},
      {"unparsed entity reaches the DTD handler",
       "<!DOCTYPE a [<!NOTATION n PUBLIC 'p'><!ENTITY u SYSTEM 'u.bin' NDATA n>]><a/>",
       {"startDocument", "notation n p []", "unparsed u u.bin n", "start a", "end a", "endDocument"}},
      {"conditional sections inside parameter-entity text",
       "<!DOCTYPE a [<!ENTITY % p '<![INCLUDE[<!ENTITY e \"in\">]]><![IGNORE[<![ x ]]><!ENTITY f \"no\">]]>"
       "<!ENTITY f \"out\">'> %p; ]><a>&e;&f;</a>",
       {"startDocument", "start a", "chars in", "chars out", "end a", "endDocument"}},
      {"an ignored section closes at the last two of a run of brackets",
       "<!DOCTYPE a [<!ENTITY % p '<![IGNORE[ x]]]><!ENTITY e \"after\">'> %p; ]><a>&e;</a>",
       {"startDocument", "start a", "chars after", "end a", "endDocument"}},
      {"predefined entities may be declared with their permitted definitions",
       "<!DOCTYPE a [<!ENTITY lt '&#38;#60;'><!ENTITY gt '&#62;'><!ENTITY quot '&#38;#34;'>]><a>&lt;&gt;&quot;</a>",
       {"startDocument", "start a", "chars <>\"", "end a", "endDocument"}},
      {"an entity value may name an entity declared later",
       "<!DOCTYPE a [<!ENTITY e 'x&f;'><!ENTITY f 'y'>]><a>&e;</a>",
       {"startDocument", "start a", "chars x", "chars y", "end a", "endDocument"}},
      {"nothing after the declaration's closing mark is consumed",
       "<!DOCTYPE a><a/>",
       {"startDocument", "start a", "end a", "endDocument"}},
      {"line feed then carriage return counts two line ends",
       "<a>\n\r<b>\n</c>",
       {"startDocument", "start a", "chars \n\r", "start b", "chars \n", "fatal 33102 @4:5"}},
      {"comment and line end before the root give nothing",
       "<!-- c -->\n<a><?t?></a>\n",
       {"startDocument", "start a", "pi t|", "end a", "endDocument"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(events(row.document), row.expected);
  }
}

TEST_F(XMLParserTest, ErrorsEndTheParseWithTheirCode) {
  struct Row {
    const char* document;
    const char* code;
  };
  // The order of checks shows in some rows. With both an external identifier and an internal
  // subset, a bad declaration in the subset is reported first (33111), and 33022 comes only when
  // the subset is sound. An entity value naming an undeclared entity fails with 33107 even if the
  // document never uses it, although naming one declared later is accepted. An invalid UTF-8 byte
  // gives "0", the one code here that is not five digits long.
  const Row rows[] = {
      {"<a>", "33001"},
      {"<a b='1", "33001"},
      {"text<a/>", "33032"},
      {"<a/><b/>", "33032"},
      {"<a b='1'c='2'/>", "33012"},
      {"<a b='1' b='2'/>", "33103"},
      {"<a b=1/>", "33034"},
      {"<a b='<'/>", "33105"},
      {"<a></b>", "33102"},
      {"<a>x]]></a>", "33110"},
      {"<a>&foo;</a>", "33107"},
      {"<a>< </a>", "33040"},
      {"<a><!-- x -- y --></a>", "33023"},
      {"<?XML x?><a/>", "33005"},
      {"<a>\x01</a>", "33106"},
      {"<a></1a>", "33002"},
      {"<a><? x?></a>", "33004"},
      {"<a b '1'/>", "33015"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a b='&e x'/>", "33016"},
      {"<a b='&1;'/>", "33017"},
      {"<a><!-- x </a>", "33019"},
      {"<a><![CDATA[ x </a>", "33020"},
      {"<a><?t?x?></a>", "33033"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a b='&e;'/>", "33104"},
      {"<a>\xFF</a>", "0"},
      {"<!DOCTYPE a SYSTEM 'a.dtd'><a/>", "33022"},
      {"<!DOCTYPE a [<!ENTITY e '&e;'>]><a>&e;</a>", "33109"},
      {"<!DOCTYPE a [<!ENTITY e 'x<b>'>]><a>&e;</a>", "33112"},
      {"<!DOCTYPE a [<!ENTITY amp 'x'>]><a/>", "33111"},
      {"<!DOCTYPE a [<!ENTITY e 'x&u;'>]><a/>", "33107"},
      {"<!DOCTYPE a [<!ENTITY u SYSTEM 'u' NDATA n>]><a>&u;</a>", "33108"},
      {"<!DOCTYPE a [<!ENTITY % p 'x'><!ENTITY e %p;>]><a/>", "33101"},
      {"<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>", "33041"},
      {"<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>", "33039"},
      {"<!DOCTYPE a [<!ELEMENT a (#PCDATA,b)*>]><a/>", "33038"},
      {"<!DOCTYPE a [<!ELEMENT a ()>]><a/>", "33047"},
      {"<!DOCTYPE a [<!ELEMENT a (b>]><a/>", "33032"},
      {"<!DOCTYPE a [<![INCLUDE[ ]]>]><a/>", "33024"},
      {"<!DOCTYPE >", "33025"},
      {"<!DOCTYPE a [ > <a/>", "33009"},
      {"<!DOCTYPE a SYSTEM 'a.dtd' [ > <a/>", "33044"},
      {"<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY amp 'x'>]><a/>", "33111"},
      {"<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY e 'x'>]><a/>", "33022"},
      {"<!DOCTYPE a FOO 'a.dtd'><a/>", "33030"},
      {"<!DOCTYPE a SYSTEM a.dtd><a/>", "33034"},
      {"<!DOCTYPE a SYSTEM'a.dtd'><a/>", "33033"},
      {"<!DOCTYPE a PUBLIC '{' 'a.dtd'><a/>", "33042"},
      {"<!DOCTYPE a [<!FOO>]><a/>", "33024"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>", "33024"},
      {"<!DOCTYPE a [<!ENTITY >]><a/>", "33043"},
      {"<!DOCTYPE a [<!ENTITY 1e 'x'>]><a/>", "33027"},
      {"<!DOCTYPE a [<!ENTITY e 'x' y>]><a/>", "33012"},
      {"<!DOCTYPE a [<!ENTITY u SYSTEM 'u' FOO n>]><a/>", "33031"},
      {"<!DOCTYPE a [<!ENTITY u SYSTEM 'u' NDATA >]><a/>", "33003"},
      {"<!DOCTYPE a [<!ENTITY e 'x\x01'>]><a/>", "33106"},
      {"<!DOCTYPE a [<!ENTITY e x>]><a/>", "33030"},
      {"<!DOCTYPE a [<!ATTLIST >]><a/>", "33002"},
      {"<!DOCTYPE a [<!ATTLIST a 1b CDATA #IMPLIED>]><a/>", "33006"},
      {"<!DOCTYPE a [<!ATTLIST a(x) CDATA #IMPLIED>]><a/>", "33033"},
      {"<!DOCTYPE a [<!ATTLIST a b FOO #IMPLIED>]><a/>", "33007"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA #FOO>]><a/>", "33007"},
      {"<!DOCTYPE a [<!ATTLIST a b NOTATION x>]><a/>", "33013"},
      {"<!DOCTYPE a [<!ATTLIST a b (x|y #IMPLIED>]><a/>", "33014"},
      {"<!DOCTYPE a [<!ATTLIST a b (x,y) #IMPLIED>]><a/>", "33046"},
      {"<!DOCTYPE a [<!ATTLIST a b (|x) #IMPLIED>]><a/>", "33205"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA x>]><a/>", "33045"},
      {"<!DOCTYPE a [<!ATTLIST a b CDATA '&u;'>]><a/>", "33107"},
      {"<!DOCTYPE a [<!ENTITY u SYSTEM 'u' NDATA n><!ATTLIST a b CDATA '&u;'>]><a/>", "33108"},
      {"<!DOCTYPE a [<!NOTATION n>]><a/>", "33043"},
      {"<!DOCTYPE a [<!NOTATION n >]><a/>", "33043"},
      {"<!DOCTYPE a [<!NOTATION n SYSTEM 's' x>]><a/>", "33012"},
      {"<!DOCTYPE a [<!ELEMENT a FOO>]><a/>", "33026"},
      {"<!DOCTYPE a [<!ELEMENT a (#FOO)>]><a/>", "33028"},
      {"<!DOCTYPE a [<!ELEMENT a (b|#PCDATA)>]><a/>", "33037"},
      {"<!DOCTYPE a [<!ELEMENT a (b;c)>]><a/>", "33040"},
      {"<!DOCTYPE a [<!ELEMENT a (b,)>]><a/>", "33032"},
      {"<!DOCTYPE a [<!ELEMENT >]><a/>", "33032"},
      {"<!DOCTYPE a [<!ENTITY % p '<![FOO[ ]]>'> %p; ]><a/>", "33018"},
      {"<!DOCTYPE a [<!ENTITY % p '<![INCLUDE x[ ]]>'> %p; ]><a/>", "33008"},
      {"<!DOCTYPE a [<!ENTITY % p '<![IGNORE[ x '> %p; ]><a/>", "33021"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.document);
    EXPECT_EQ(fatal(row.document), row.code);
  }
}

TEST_F(XMLParserTest, NamesHaveNoLengthLimit) {
  // The same 1000-byte name serves as element name, attribute name and end tag, far beyond the
  // 128-byte pooled buffer, so it has to come through buffer growth intact each time.
  const std::string name(1000, 'n');
  EXPECT_EQ(events("<" + name + " " + name + "='v'/>"),
            (std::vector<std::string>{"startDocument", "start " + name + " " + name + "=v:CDATA", "end " + name,
                                      "endDocument"}));
}

TEST_F(XMLParserTest, EmptyBufferGivesOnly33001) {
  Recorder recorder;
  parse(recorder, "");
  // The whole list is compared, so this also requires that startDocument is not sent. The position
  // 0:0 is the one before any character has been read.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"fatal 33001 @0:0"});
}

TEST_F(XMLParserTest, EncodingIsCheckedOnlyForCodeTypeZero) {
  const std::string latin = "<?xml version='1.0' encoding='ISO-8859-1'?><a/>";
  // The same document is refused with XMLCODE_NONE and accepted with XMLCODE_UTF8, where the
  // declared name has no effect. The last line shows that the name is compared without regard to
  // case.
  EXPECT_EQ(fatal(latin, XMLCODE_NONE), "33048");
  EXPECT_EQ(events(latin).back(), "endDocument");
  EXPECT_EQ(events("<?xml version='1.0' encoding='utf-8'?><a/>", XMLCODE_NONE).back(), "endDocument");
}

TEST_F(XMLParserTest, ErrorsCarryLineAndColumn) {
  Recorder recorder;
  parse(recorder, "<a>\r\n<b>\n</c>");
  EXPECT_EQ(recorder.events.back(), "fatal 33102 @3:5");
}

TEST_F(XMLParserTest, CancelStopsBeforeTheNextToken) {
  Recorder recorder;
  parse(recorder, "<a><b/></a>", XMLCODE_UTF8, true);
  // Cancelling is silent: neither a fatal event nor endDocument follows, so a caller can't tell it
  // from the events alone.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"startDocument", "start a"}));

  _XmlParserHandler* handle = xmlCreateParserHandler();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->parser, nullptr);
  // A new handle has no parser yet, and cancelling it must be harmless.
  xmlCancelParse(handle);
  handle->parser = CreateXMLParser();
  // A cancel made before the parse begins is not lost: the parse below still sends startDocument
  // and then stops before the root element.
  xmlCancelParse(handle);
  Recorder cancelled;
  handle->parser->setDocumentHandler(&cancelled);
  std::string document = "<a/>";
  handle->parser->parseMemBuffer(document.data(), 4, XMLCODE_UTF8, &handle->locator);
  EXPECT_EQ(cancelled.events, std::vector<std::string>{"startDocument"});
  EXPECT_EQ(handle->locator, nullptr);
  // The test made this parser itself and stored it in the handle, so it destroys the parser first
  // and then deletes the handle.
  DestroyXMLParser(handle->parser);
  xmlDltParserHandler(handle);
}

TEST_F(XMLParserTest, OnlyMemoryInputIsOpened) {
  Recorder recorder;
  XMLDocumentScanner* parser = CreateXMLParser();
  parser->setErrorHandler(&recorder);
  char name[] = "clip.xml";
  // File input is refused with the same code as an external DTD subset, 33022. The code type
  // passed in is kept even though nothing was opened.
  parser->parse(name, XMLIO_FILE, XMLCODE_UTF8);
  EXPECT_EQ(recorder.fatalCode(), "33022");
  EXPECT_EQ(parser->getCodeType(), XMLCODE_UTF8);
  EXPECT_EQ(parser->getParserInfo().codeType, XMLCODE_UTF8);
  DestroyXMLParser(parser);
}

TEST_F(XMLParserTest, ExhaustedWorkPoolEndsWith33901AndTheNextParseSucceeds) {
  Recorder recorder;
  // One run of 200,000 characters has to be gathered in a single string, which outgrows the pool
  // and ends the parse through the recovery point.
  parse(recorder, "<a>" + std::string(200000, 'x') + "</a>");
  EXPECT_EQ(recorder.fatalCode(), "33901");
  EXPECT_FALSE(recorder.ended());
  // The pool is released and entered again before the second parse, so that parse starts with
  // fresh work memory instead of what the exhausted one left behind.
  EXPECT_EQ(xmlReleaseWorkBuf(), 0);
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  EXPECT_EQ(events(kSample).back(), "endDocument");
}

TEST_F(XMLParserTest, HostileDocumentsEndAtOnce) {
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'lol'>";
  // Each level names the one below it ten times, so l9 stands for 10^9 copies of "lol", about 3
  // GB, from a document of well under a kilobyte. The parse must stop before expanding it.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) {
      laughs += "&l" + std::to_string(i - 1) + ";";
    }
    laughs += "'>";
  }
  laughs += "]><a>&l9;</a>";
  std::string nested;
  // No element is ever closed, yet the expected code is 33901 and not the 33001 of an unfinished
  // document: the pool has to run out before the input does.
  for (int i = 0; i < 100000; ++i) {
    nested += "<e>";
  }
  std::string deepEntities = "<!DOCTYPE a [<!ENTITY d0 'x'>";
  // Each entity names just one other, so the full expansion is a single "x". What is refused here
  // is the depth of the chain, not the amount of text.
  for (int i = 1; i < 200; ++i) {
    deepEntities += "<!ENTITY d" + std::to_string(i) + " '&d" + std::to_string(i - 1) + ";'>";
  }
  deepEntities += "]><a>&d199;</a>";
  struct Row {
    const char* name;
    std::string document;
    const char* code;
  };
  const Row rows[] = {
      {"billion laughs", laughs, "33109"},
      {"deeply nested entities", deepEntities, "33109"},
      {"100,000 nested elements", nested, "33901"},
      {"1 MiB character reference in content", "<a>&#" + std::string(1 << 20, '1') + ";</a>", "33901"},
      {"1 MiB character reference in a value", "<a v='&#x" + std::string(1 << 20, 'f') + ";'/>", "33901"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fatal(row.document), row.code);
  }
}

TEST_F(XMLParserTest, NestingIsBoundedByTheWorkPoolAlone) {
  // Both depths must parse without error, in contrast to the 100,000 levels of the test above,
  // which exhaust the pool.
  for (const int depth : {257, 500}) {
    SCOPED_TRACE(depth);
    std::string document;
    for (int i = 0; i < depth; ++i) {
      document += "<e>";
    }
    for (int i = 0; i < depth; ++i) {
      document += "</e>";
    }
    Recorder recorder;
    parse(recorder, document);
    EXPECT_EQ(recorder.fatalCode(), "");
    EXPECT_TRUE(recorder.ended());
    // One start and one end per level plus startDocument and endDocument: depth 257 gives 516
    // events and depth 500 gives 1002.
    EXPECT_EQ(recorder.events.size(), 2u * depth + 2);
  }
}

TEST_F(XMLParserTest, EveryTruncationFailsOnceOrEndsCleanly) {
  const std::string sample = kSample;
  // The offset just past the root's end tag. A shorter prefix leaves the root open and must fail.
  const std::size_t rootClosed = sample.find("</NonRealTimeMeta>") + std::strlen("</NonRealTimeMeta>");
  for (std::size_t n = 0; n < sample.size(); ++n) {
    SCOPED_TRACE(n);
    Recorder recorder;
    parse(recorder, sample.substr(0, n));
    const std::string code = recorder.fatalCode();
    // Past the root both outcomes are allowed: a cut right after the end tag or the line feed is a
    // complete document, while one inside the trailing comment is an error.
    if (n >= rootClosed && recorder.ended()) {
      EXPECT_EQ(code, "");
      continue;
    }
    EXPECT_FALSE(recorder.ended());
    // Five characters mean exactly one code. No error would give an empty string, and two errors
    // would give eleven characters with the comma.
    EXPECT_EQ(code.size(), 5u) << code;
  }
}

}  // namespace
