/*
 * Checks that reading a state either takes it whole or refuses it and changes nothing. It covers
 * empty, cut-short, malformed, too deeply nested and oversized input, and shows how accepted
 * oddities are read. rawBlock wraps arbitrary text in the binary header with any length field, so
 * bytes no writer would produce can reach the reader; repeat, zeros and models build large inputs.
 * SetUp gives the processor program 2, a changed drive and its own key tuning. It stores in valid
 * the state of a processor set up differently, so any read that takes effect changes the bytes
 * stateOf writes.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ProcessorTestSupport.h"
#include "processor/StateUnwrap.h"

namespace
{

// The XML declaration and the blank the writer puts before the root element.
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The wrapper around any bytes, with the length field given or true.
juce::MemoryBlock rawBlock(const std::string& text, juce::int64 lengthField = -1)
{
    juce::MemoryOutputStream out;
    // MemoryOutputStream writes ints little-endian, giving a 32-bit header word the reader accepts
    // and then a 32-bit length, followed by the text and one zero byte.
    out.writeInt(0x21324356);
    // A negative lengthField means the text's true size. Any other value, such as 0 or 1 << 30,
    // may disagree with the text, to test how the reader bounds its input.
    out.writeInt(static_cast<int>(lengthField < 0 ? static_cast<juce::int64>(text.size()) : lengthField));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    // Reserves once, since pieces are repeated up to 200,000 times here.
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string zeros(int count)
{
    // zeros(72) gives 72 "0" tokens; one more token in front makes the 73 an array needs.
    std::string v = "0";
    for (int i = 1; i < count; ++i)
        v += " 0";
    return v;
}

std::string models(int count)
{
    // Every element targets model 1 with levelDb[0] set to i % 50, so of 3000 elements the last
    // one sets 49.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "<Model index=\"1\"><levelDb v=\"" + std::to_string(i % 50) + " " + zeros(72) + "\"/></Model>";
    return out;
}

// The most attributes on any one element of a written state.
int mostAttributes(const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr)
        return -1;
    int most = 0;
    std::vector<const juce::XmlElement*> pending { xml.get() };
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        most = std::max(most, element->getNumAttributes());
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return most;
}

class StateRobustness : public ::testing::Test
{
protected:
    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();
    juce::MemoryBlock valid; // a state of a processor that differs from `processor`

    void SetUp() override
    {
        auto source = std::make_unique<MarloAudioProcessor>();
        source->loadFactoryProgram(1);
        setPlainValue(*source, "volume", 0.25f);
        std::array<ombrel::KeyTuning, 3> tables {};
        tables[2].cents[4] = 12.0f;
        source->setKeyTuning(tables);
        valid = stateOf(*source);

        // Program 2 is what RefusedInputsChangeNothing and KeptContentIsBounded expect after a
        // refused read.
        processor->loadFactoryProgram(2);
        setPlainValue(*processor, "drive", 0.5f);
        std::array<ombrel::KeyTuning, 3> own {};
        own[0].levelDb[0] = 3.0f;
        processor->setKeyTuning(own);
    }

    // The same slice as textOf: the text between the 8-byte header and the final zero byte.
    std::string validText() const { return std::string(static_cast<const char*>(valid.getData()) + 8, valid.getSize() - 9); }
};

TEST_F(StateRobustness, RefusedInputsChangeNothing)
{
    const std::string text = validText();
    // Starts at the root and drops the XML declaration, so the body can be wrapped inside another
    // element.
    const std::string body = text.substr(text.find("<params"));
    // The cases cover the wrapper, non-XML bytes, malformed UTF-8, a wrong or enclosed root,
    // nesting past the limit, broken markup and references, DOCTYPE declarations, and exponents
    // past the int range. A read is refused whole, so a case whose other parts are well-formed,
    // such as a second value attribute, still changes nothing.
    const struct
    {
        const char* what;
        std::function<juce::MemoryBlock()> make;
    } cases[] {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "header only", [] { return rawBlock("").getSize() > 8 ? juce::MemoryBlock(rawBlock("").getData(), 8) : juce::MemoryBlock(); } },
        { "wrong magic", [&] { auto b = valid; static_cast<char*>(b.getData())[0] = 'X'; return b; } },
        { "zero length", [&] { return rawBlock(text, 0); } },
        { "not XML", [] { return rawBlock("hello, world"); } },
        { "binary noise", [] {
              // A fixed seed, so the same 5000 noise bytes are tried on each run.
              std::string noise;
              juce::Random random(7);
              for (int i = 0; i < 5000; ++i)
                  noise += static_cast<char>(random.nextInt(256));
              return rawBlock(noise);
          } },
        { "broken UTF-8 in a tag", [] { return rawBlock("<params \xF0\x9F"); } },
        { "broken UTF-8 at the end", [] { return rawBlock("<params>\xE2"); } },
        { "overlong UTF-8 in a value", [] { return rawBlock("<params program=\"\xC0\x80\"/>"); } },
        { "UTF-8 surrogate", [] { return rawBlock("<params program=\"\xED\xA0\x80\"/>"); } },
        { "lone continuation byte", [] { return rawBlock("<params program=\"1\x80\"/>"); } },
        { "invalid sequence in a value", [] { return rawBlock("<params program=\"0\xE0\xCF\xDF\xCF\"/>"); } },
        { "wrong root", [&] { return rawBlock(kHeader + std::string("<preset program=\"1\"/>")); } },
        { "root in another element", [&] { return rawBlock("<wrap>" + body + "</wrap>"); } },
        { "deep nesting", [] { return rawBlock("<params>" + repeat("<a>", 200000) + repeat("</a>", 200000) + "</params>"); } },
        { "nesting just over the limit", [] { return rawBlock("<params>" + repeat("<a>", 128) + repeat("</a>", 128) + "</params>"); } },
        { "unclosed nesting", [] { return rawBlock("<params>" + repeat("<a x='1'>", 100000)); } },
        { "mismatched close tag", [] { return rawBlock("<params program=\"3\"><a></b></params>"); } },
        { "reference without its ';'", [] { return rawBlock("<params program=\"&amp+\"><a b=\"x;\"/></params>"); } },
        { "reference to no character", [] { return rawBlock("<params program=\"&#xD800;\"/>"); } },
        { "reference beyond Unicode", [] { return rawBlock("<params program=\"&#1114112;\"/>"); } },
        { "reference to U+0000", [] { return rawBlock("<params program=\"&#0;\"/>"); } },
        { "non-ASCII tag name", [] { return rawBlock("<params program=\"3\"><a\xC2\xA0><!-- <?x?> --></a\xC2\xA0></params>"); } },
        { "attribute given twice", [] { return rawBlock("<params program=\"3\"><PARAM id=\"volume\" value=\"x\" value=\"0.5\"/></params>"); } },
        { "unquoted attribute", [] { return rawBlock("<params program=3/>"); } },
        { "entity that starts markup", [] { return rawBlock("<params>&<a><a><a>;</params>"); } },
        { "processing instruction inside the root", [] { return rawBlock("<params program=\"3\">a <?x?> b</params>"); } },
        { "raw '<' in a value", [] { return rawBlock("<params program=\"<3\"/>"); } },
        { "entity expansion", [] {
              // Two entities that refer to each other; any DOCTYPE, even without declarations as
              // in the next case, refuses the state.
              return rawBlock("<?xml version=\"1.0\"?><!DOCTYPE params [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]>"
                              "<params program=\"&a;\"/>");
          } },
        { "lower-case doctype", [] { return rawBlock("<!doctype params><params program=\"3\"/>"); } },
        // Exponents that the framework's number reader would add up past the int range.
        { "exponent past the int range", [] { return rawBlock("<params><PARAM id=\"volume\" value=\"1e9999999999\"/></params>"); } },
        { "negative exponent past it", [] { return rawBlock("<params><PARAM id=\"volume\" value=\" -0.5E-2147483648\"/></params>"); } },
        { "exponent in a key-tuning token", [] {
              // The oversized exponent sits in the second of 73 cents tokens, so a single
              // key-tuning token is enough to refuse the whole state.
              return rawBlock("<params><KeyTuning><Model index=\"0\"><cents v=\"0 1.e+99999999999 " + zeros(71)
                              + "\"/></Model></KeyTuning></params>");
          } },
        { "exponent from character references", [] { return rawBlock("<params><PARAM id=\"volume\" value=\"1&#x65;&#57;999999999&#57;\"/></params>"); } },
        { "exponent from an unknown entity", [] { return rawBlock("<params><PARAM id=\"volume\" value=\"1&e9999999999;\"/></params>"); } },
        { "exponent pushed over by integer digits", [] {
              // 100 integer digits make the value about 1.1e2147483699, an exponent past
              // 2147483647. HostileButReadableInputsAreReadWhole accepts the same digits with
              // e2147483500.
              return rawBlock("<params><PARAM id=\"volume\" value=\"" + repeat("1", 100) + "e2147483600\"/></params>");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // before is taken per case; because a refused read changes nothing, it is the same bytes
        // each time.
        const auto before = stateOf(*processor);
        const auto block = c.make();
        setState(*processor, block);
        EXPECT_EQ(stateOf(*processor), before);
        EXPECT_EQ(processor->getCurrentProgram(), 2);
    }
}

TEST_F(StateRobustness, TruncatedStatesChangeNothing)
{
    const auto before = stateOf(*processor);
    for (size_t cut = 0; cut + 1 < valid.getSize(); cut += 37)
    {
        processor->setStateInformation(valid.getData(), static_cast<int>(cut));
        ASSERT_EQ(stateOf(*processor), before) << "cut at " << cut;
    }
    // A length field beyond the block: only what the block holds is read.
    const std::string text = validText();
    // The declared length is 1 << 30, but the size passed covers only the header and half the
    // text, without the zero byte. Only those bytes are read, and the unfinished document is
    // refused.
    processor->setStateInformation(rawBlock(text.substr(0, text.size() / 2), 1 << 30).getData(),
                                   static_cast<int>(8 + text.size() / 2));
    EXPECT_EQ(stateOf(*processor), before);
}

TEST_F(StateRobustness, ReadsNoMoreThanTheLengthFieldSays)
{
    const std::string text = validText();
    auto block = rawBlock(text + repeat("<junk/>", 100000), static_cast<juce::int64>(text.size()));
    setState(*processor, block);
    EXPECT_EQ(stateOf(*processor), valid);

    // A length field larger than the block, with the whole text inside it.
    setState(*processor, rawBlock(text, static_cast<juce::int64>(text.size()) + 1000));
    EXPECT_EQ(stateOf(*processor), valid);
    EXPECT_EQ(processor->keyTuning[2].cents[4], 12.0f);
}

TEST_F(StateRobustness, HostileButReadableInputsAreReadWhole)
{
    // Thousands of Model elements: accepted, the last one wins.
    setState(*processor, rawBlock(std::string(kHeader) + "<!-- c --><params program=\"0\"><KeyTuning>" + models(3000)
                                  + "</KeyTuning></params>"));
    EXPECT_EQ(processor->keyTuning[1].levelDb[0], static_cast<float>(2999 % 50));
    EXPECT_EQ(processor->keyTuning[0].levelDb[0], 0.0f);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(plainValue(*processor, "drive"), 0.5f); // no PARAM names it: kept

    // A huge "v" list: the array stays zero.
    setState(*processor, rawBlock("<params><KeyTuning><Model index=\"0\"><cents v=\"" + zeros(2000000)
                                  + "\"/><airDb v=\"1 " + zeros(72) + "\"/></Model></KeyTuning></params>"));
    EXPECT_EQ(processor->keyTuning[0].cents[0], 0.0f);
    EXPECT_EQ(processor->keyTuning[0].airDb[0], 1.0f);

    // Not-a-number and infinity tokens, a huge program number, odd parameter values.
    setState(*processor, rawBlock("<params program=\"18446744073709551617\"><PARAM id=\"volume\" value=\"inf\"/>"
                                  "<PARAM id=\"drive\" value=\"-nan\"/><PARAM id=\"model\" value=\"1e300\"/>"
                                  "<KeyTuning><Model index=\"2\"><bellDb v=\"nan -inf inf -nan 1e999 "
                                  + zeros(68) + "\"/></Model></KeyTuning></params>"));
    EXPECT_EQ(processor->getCurrentProgram(), 3);
    EXPECT_EQ(plainValue(*processor, "volume"), 1.0f);
    EXPECT_EQ(plainValue(*processor, "drive"), 0.0f);
    EXPECT_EQ(plainValue(*processor, "model"), 2.0f);
    const float* bellDb = processor->keyTuning[2].bellDb;
    EXPECT_EQ(bellDb[0], 0.0f);
    EXPECT_EQ(bellDb[1], -60.0f);
    EXPECT_EQ(bellDb[2], 60.0f);
    EXPECT_EQ(bellDb[3], 0.0f);
    EXPECT_EQ(bellDb[4], 60.0f);

    // Exponents the reader can add up, however many digits they are written with.
    setState(*processor, rawBlock("<params program=\"2\"><PARAM id=\"volume\" value=\"1e2147483647\"/>"
                                  "<PARAM id=\"drive\" value=\"5e-0000000000000000000000001\"/>"
                                  "<PARAM id=\"model\" value=\"" + repeat("1", 100) + "e2147483500\"/></params>"));
    EXPECT_EQ(processor->getCurrentProgram(), 2);
    EXPECT_EQ(plainValue(*processor, "volume"), 1.0f);
    EXPECT_FLOAT_EQ(plainValue(*processor, "drive"), 0.5f);
    EXPECT_EQ(plainValue(*processor, "model"), 2.0f);

    // "<!-->" opens a comment; what looks like markup up to its "-->" is comment text.
    setState(*processor, rawBlock("<params program=\"3\"><!--><a>text <?x?> more</a> --></params>"));
    EXPECT_EQ(processor->getCurrentProgram(), 3);
    // Reads the written text as a C string from offset 8, which relies on the block's final zero
    // byte.
    EXPECT_EQ(std::string(static_cast<const char*>(stateOf(*processor).getData()) + 8).find("<a"), std::string::npos);

    // References are read.
    setState(*processor, rawBlock("<params program=\"&#50;\"><Extra a=\"&lt;&amp;&#x1F3B9;&unknown;\"/></params>"));
    EXPECT_EQ(processor->getCurrentProgram(), 2);

    // Well-formed UTF-8 is read.
    setState(*processor, rawBlock("<params program=\"1\"><Extra name=\"Caf\xC3\xA9 \xF0\x9F\x8E\xB9\"/></params>"));
    EXPECT_EQ(processor->getCurrentProgram(), 1);
    const auto written = stateOf(*processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(written.getData(), static_cast<int>(written.getSize()));
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildByName("Extra"), nullptr);
    EXPECT_EQ(xml->getChildByName("Extra")->getStringAttribute("name"), juce::String::fromUTF8("Caf\xC3\xA9 \xF0\x9F\x8E\xB9"));

    // Nesting at the depth limit: read, kept and written back.
    const std::string nested = repeat("<n>", 127) + repeat("</n>", 127);
    setState(*processor, rawBlock("<params>" + nested + "</params>"));
    const auto deep = stateOf(*processor);
    auto copy = std::make_unique<MarloAudioProcessor>();
    setState(*copy, deep);
    EXPECT_EQ(stateOf(*copy), deep);
}

// Whatever a state carries besides the program and the key tuning is kept
// and written back with every state, four times a second while a preset is
// current: a restored state may carry only so much.
TEST_F(StateRobustness, KeptContentIsBounded)
{
    const auto params = [](const std::string& attributes, const std::string& inside) {
        return "<params" + attributes + ">" + inside + "</params>";
    };
    const auto attributes = [](int count, const char* prefix) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += " " + std::string(prefix) + std::to_string(i) + "=\"0.5\"";
        return out;
    };
    const auto tags = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += "<t" + std::to_string(i) + "/>";
        return out;
    };
    // Kept bytes: "params", "X", "v" and the value, made of quotes, which take
    // the most room when written.
    const auto keptBytes = [&](size_t count) { return params("", "<X v=\"" + repeat("&quot;", static_cast<int>(count) - 8) + "\"/>"); };
    const std::string element = "<E/>";
    const std::string twoAttributes = "<E a=\"1\" b=\"&quot;&lt;\"/>";
    // 3000 Models in KeyTuning and a lower-case keytuning element, which the reader removes. In
    // the mixed case they count toward no kept-content limit.
    const std::string keyTuning = "<KeyTuning>" + models(3000) + "</KeyTuning><keytuning>" + models(10) + "</keytuning>";

    // The root counts as a kept element: kMaxKeptStateElements - 1 children are taken and one more
    // is refused. Names are counted inside KeyTuning even though its content is not kept; the root
    // and KeyTuning tags plus kMaxStateNames - 2 others reach the limit. In the mixed case kept
    // children total kMaxKeptStateElements - 1, so the PARAM, Knob and KeyTuning content adds
    // nothing. An attribute named with the base64: prefix refuses the state wherever it stands.
    const struct
    {
        const char* what;
        std::string text;
        bool taken;
    } cases[] {
        { "20,000 extra attributes", params(attributes(20000, "a"), ""), false },
        { "one 8 MB extra element", params("", "<Extra v=\"" + std::string(8 << 20, 'x') + "\"/>"), false },
        { "elements at the limit", params("", repeat(element, kMaxKeptStateElements - 1)), true },
        { "one element more", params("", repeat(element, kMaxKeptStateElements)), false },
        { "attributes at the limit", params("", repeat(twoAttributes, kMaxKeptStateAttributes / 2)), true },
        { "one attribute more", params(" c=\"1\"", repeat(twoAttributes, kMaxKeptStateAttributes / 2)), false },
        { "bytes at the limit", keptBytes(kMaxKeptStateBytes), true },
        { "one byte more", keptBytes(kMaxKeptStateBytes + 1), false },
        // Names count wherever they stand, also where nothing is kept.
        { "names at the limit", params("", "<KeyTuning>" + tags(kMaxStateNames - 2) + "</KeyTuning>"), true },
        { "one name more", params("", "<KeyTuning>" + tags(kMaxStateNames - 1) + "</KeyTuning>"), false },
        // The program, the key tuning and the element each parameter is tied
        // to are the processor's own and written anew: a value out of range
        // or unreadable, a parameter under another tag, parameters missing.
        { "the processor's own content beside kept content at the limits",
          params(" program=\"1\"", "<PARAM id=\"volume\" value=\"5\"/><Knob id=\"drive\" value=\"nan\"/>"
                                        + repeat(twoAttributes, kMaxKeptStateAttributes / 2) + keyTuning
                                        + repeat(element, kMaxKeptStateElements - 1 - kMaxKeptStateAttributes / 2)),
          true },
        // Only the last element naming a parameter is tied to it.
        { "copies of a parameter's element", params("", repeat("<PARAM id=\"volume\" value=\"1\"/>", kMaxKeptStateElements + 1)), false },
        { "a parameter's value padded to 8 MB", params("", "<PARAM id=\"volume\" value=\"0.5" + std::string(8 << 20, '0') + "\"/>"), false },
        // Attributes that the framework would read as binary data of the size
        // their text announces, wherever they stand.
        { "a binary attribute announcing 100 MB", params("", "<Extra base64:v=\"100000000.\"/>"), false },
        { "a binary attribute announcing a negative size", params("", "<Extra base64:v=\"-1.\"/>"), false },
        { "a binary attribute on the root", params(" base64:v=\"4.AAAA\"", ""), false },
        { "a binary attribute in the key tuning", params("", "<KeyTuning base64:v=\"-1.\">" + models(3) + "</KeyTuning>"), false },
        { "the prefix elsewhere in a name or value", params(" xbase64:v=\"base64:1.\"", "<Extra v=\"base64:-1.\"/>"), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = stateOf(*processor);
        setState(*processor, rawBlock(c.text));
        const auto after = stateOf(*processor);
        if (c.taken)
        {
            EXPECT_NE(after, before);
            auto copy = std::make_unique<MarloAudioProcessor>();
            setState(*copy, after);
            EXPECT_EQ(stateOf(*copy), after); // kept whole
        }
        else
        {
            EXPECT_EQ(after, before);
            EXPECT_EQ(processor->getCurrentProgram(), 2);
        }
        // Whatever was restored, writing stays cheap: the writer's time grows
        // with the size and with the square of any element's attribute count.
        EXPECT_LT(after.getSize(), 256u * 1024u);
        // One attribute beyond the kept limit is allowed, since the root carries the written
        // program attribute besides any kept ones.
        EXPECT_LE(mostAttributes(after), kMaxKeptStateAttributes + 1);
        // Restores the fixture's state so a taken case does not carry its content into the next
        // case.
        setState(*processor, before);
    }
}

} // namespace
