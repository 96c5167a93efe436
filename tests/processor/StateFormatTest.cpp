/*
 * Checks the processor's saved-state format: how numbers and integers are turned to and from text,
 * the wrapped XML document a processor writes, and how reading treats the root, its program
 * attribute, its PARAM elements and the KeyTuning, Model and array elements beneath it. The
 * helpers build state XML from pieces. The StateFormat fixture wraps that text with wrapXml and
 * passes it to setState, then inspects keyTuning, parameter values, or the text that stateOf
 * writes back, with textOf removing the binary wrapper. Many expectations compare raw text, so
 * they pin down the writer's element order, spacing and number format exactly.
 */
#include <cmath>
#include <cstring>

#include "ProcessorTestSupport.h"
#include "processor/KeyTuningFields.h"
#include "processor/StateText.h"

namespace
{

using Tables = std::array<ombrel::KeyTuning, 3>;

// Blank-separated tokens, all "0" except the given keys.
juce::String valuesWith(std::initializer_list<std::pair<int, const char*>> keys, int count = 73)
{
    // Fills count "0" tokens first and then overwrites the listed positions. The default of 73
    // gives the length the reader accepts; KeyTuningReadingRules shows 72 and 74 tokens being
    // rejected.
    juce::StringArray tokens;
    for (int k = 0; k < count; ++k)
        tokens.add("0");
    for (const auto& [key, token] : keys)
        tokens.set(key, token);
    return tokens.joinIntoString(" ");
}

// valuesWith(5, "12.5") gives 73 tokens, all "0" except the sixth, which is "12.5".
juce::String valuesWith(int key, const char* token, int count = 73) { return valuesWith({ { key, token } }, count); }

// Builds one root element holding one KeyTuning element. An empty rootAttributes still leaves a
// blank after the tag name, and ProgramAttribute uses that to test a root with no program
// attribute.
juce::String stateXml(const juce::String& keyTuningInner, const juce::String& rootAttributes = "program=\"1\"",
                      const juce::String& rootTag = "params")
{
    return "<" + rootTag + " " + rootAttributes + "><KeyTuning>" + keyTuningInner + "</KeyTuning></" + rootTag + ">";
}

// The index attribute is passed whole, so tests can leave it out, give it a non-numeric value or
// pad it with blanks.
juce::String model(const juce::String& indexAttribute, const juce::String& inner)
{
    return "<Model " + indexAttribute + ">" + inner + "</Model>";
}

juce::String array(const char* name, const juce::String& values)
{
    return juce::String("<") + name + " v=\"" + values + "\"/>";
}

std::string textOf(const juce::MemoryBlock& block)
{
    // Skips the 8-byte header, a 4-byte tag and a 4-byte length, and drops the final zero byte,
    // hence size minus 9. It expects a block the writer produced.
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

// Google Test builds a new fixture for each test, so every test starts from a fresh processor,
// which writes program 0 and three empty Model elements.
class StateFormat : public ::testing::Test
{
protected:
    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();

    void read(const juce::String& xmlText)
    {
        const auto block = wrapXml(xmlText);
        // An empty block is taken as test XML that did not parse. The ASSERT returns only from
        // this helper, so the calling test goes on and its own expectations then fail.
        ASSERT_GT(block.getSize(), 0u) << "test XML does not parse";
        setState(*processor, block);
    }

    const ombrel::KeyTuning& tuning(int model) { return processor->keyTuning[static_cast<size_t>(model)]; }
};

TEST(StateText, NumbersLikePrintfG)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] {
        { 0.0f, "0" }, { -0.0f, "-0" }, { 0.1f, "0.1" }, { 1e-5f, "1e-05" }, { 0.0001f, "0.0001" },
        { 2.5f, "2.5" }, { -3.25f, "-3.25" }, { 1.0f / 3.0f, "0.333333" }, { 123456.0f, "123456" },
        { 999999.0f, "999999" }, { 1e6f, "1e+06" }, { 1234567.0f, "1.23457e+06" }, { -1200.0f, "-1200" },
        { 60.0f, "60" }, { 0.21f, "0.21" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(StateText, DecimalIntegers)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] {
        { "3", 3 }, { "  -2", -2 }, { "+1", 1 }, { "7x", 7 }, { "abc", 0 }, { "", 0 }, { "- 4", 0 },
        { "99999999999999", std::numeric_limits<int>::max() }, { "-99999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readDecimalInt(c.text), c.value) << c.text;
}

TEST_F(StateFormat, FreshProcessorWritesTheWrappedDocument)
{
    const auto block = stateOf(*processor);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    const juce::uint32 length = juce::ByteOrder::littleEndianInt(bytes + 4);
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const std::string text = textOf(block);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <params program=\"0\">", 0), 0u) << text;
    const std::string tail = "<KeyTuning><Model index=\"0\"/><Model index=\"1\"/><Model index=\"2\"/></KeyTuning></params>";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // The framework's own getXmlFromBinary must accept the block, so the wrapper keeps the layout
    // that it reads.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    int params = 0;
    // Every PARAM child must name a parameter of the value tree, and there must be exactly 38 of
    // them.
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++params;
        EXPECT_NE(processor->apvts.getParameter(child->getStringAttribute("id")), nullptr);
    }
    EXPECT_EQ(params, 38);
}

TEST_F(StateFormat, OnlyNonZeroArraysAreWrittenInRecordOrderAndInFull)
{
    auto tables = std::make_unique<Tables>();
    (*tables)[1].cents[5] = 12.5f;
    (*tables)[1].levelDb[0] = -0.0f; // negative zero alone does not count
    (*tables)[1].swingDb[72] = std::numeric_limits<float>::quiet_NaN(); // nor does not-a-number
    (*tables)[1].sustain[1] = -0.5f;
    (*tables)[1].sustain[2] = -0.0f;
    (*tables)[1].tinkOn[72] = true;
    processor->setKeyTuning(*tables);

    const std::string text = textOf(stateOf(*processor));
    const std::string expected = "<Model index=\"1\"><sustain v=\"" + valuesWith({ { 1, "-0.5" }, { 2, "-0" } }).toStdString()
                                 + "\"/><cents v=\"" + valuesWith(5, "12.5").toStdString() + "\"/><tinkOn v=\""
                                 + valuesWith(72, "1").toStdString() + "\"/></Model>";
    EXPECT_NE(text.find("<Model index=\"0\"/>" + expected + "<Model index=\"2\"/>"), std::string::npos) << text;
}

TEST_F(StateFormat, RoundTripIsByteIdentical)
{
    int i = 0;
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost(std::fmod(0.137f * static_cast<float>(++i), 1.0f));
    processor->loadFactoryProgram(3);
    for (auto* parameter : processor->getParameters()) // programs reset values: move them again
        parameter->setValueNotifyingHost(std::fmod(0.291f * static_cast<float>(++i), 1.0f));

    auto tables = std::make_unique<Tables>();
    juce::Random random(42);
    for (auto& table : *tables)
    {
        for (const auto& field : kKeyTuningFloatFields)
            for (auto& v : table.*field.values)
                v = (random.nextFloat() - 0.5f) * 1.8f * std::pow(10.0f, -static_cast<float>(random.nextInt(6))); // within every limit
        for (const auto& field : kKeyTuningFlagFields)
            for (auto& f : table.*field.flags)
                f = random.nextBool();
    }
    processor->setKeyTuning(*tables);

    const auto first = stateOf(*processor);
    EXPECT_EQ(stateOf(*processor), first); // two writes, no change between

    auto other = std::make_unique<MarloAudioProcessor>();
    setState(*other, first);
    EXPECT_EQ(stateOf(*other), first);
    // Reading sets the program number without applying the program, so the parameter values
    // compared next come only from the PARAM elements.
    EXPECT_EQ(other->getCurrentProgram(), 3);
    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_EQ(plainValue(*other, id.toRawUTF8()), plainValue(*processor, id.toRawUTF8())) << id;
    }
    for (size_t m = 0; m < 3; ++m)
    {
        for (const auto& field : kKeyTuningFloatFields)
            for (int k = 0; k < ombrel::kNumKeys; ++k)
            {
                const float original = ((*tables)[m].*field.values)[k];
                // The tolerance is relative, since six significant digits keep a value within
                // about 5e-6 of itself. A stored 0 must come back exactly.
                EXPECT_NEAR((other->keyTuning[m].*field.values)[k], original, std::abs(original) * 5e-6f)
                    << field.name << " key " << k;
            }
        for (const auto& field : kKeyTuningFlagFields)
            EXPECT_EQ(std::memcmp(other->keyTuning[m].*field.flags, (*tables)[m].*field.flags, ombrel::kNumKeys), 0);
    }
}

TEST_F(StateFormat, ProgramAttribute)
{
    const struct
    {
        const char* attributes;
        int expected;
    } cases[] {
        { "program=\"2\"", 2 }, { "program=\"9\"", 3 }, { "program=\"-2\"", 0 }, { "program=\" 1\"", 1 },
        { "program=\"x\"", 0 }, { "program=\"99999999999\"", 3 }, { "", 1 }, { "Program=\"3\"", 1 },
    };
    for (const auto& c : cases)
    {
        // Reloading program 1 before each case makes a missing attribute show up as 1.
        processor->loadFactoryProgram(1);
        setPlainValue(*processor, "volume", 0.3f);
        read(stateXml("", c.attributes));
        EXPECT_EQ(processor->getCurrentProgram(), c.expected) << c.attributes;
        EXPECT_FLOAT_EQ(plainValue(*processor, "volume"), 0.3f) << "no program is applied";
    }
}

TEST_F(StateFormat, ParametersFromThePARAMElements)
{
    setPlainValue(*processor, "volume", 0.3f);
    setPlainValue(*processor, "treble", 0.1f);
    setPlainValue(*processor, "drive", 0.4f);
    read("<PARAMS program=\"0\"><PARAM id=\"treble\" value=\"-5\"/><PARAM id=\"ampDrive\" value=\"2.5\"/>"
         "<PARAM id=\"drive\"/><PARAM id=\"reverb\" value=\"nan\"/><Extra a=\"1\"/>"
         "<Other value=\"nan\"/></PARAMS>");
    EXPECT_FLOAT_EQ(plainValue(*processor, "volume"), 0.3f); // named by no element: kept
    EXPECT_EQ(plainValue(*processor, "treble"), -1.0f);      // clipped to the range
    EXPECT_FLOAT_EQ(plainValue(*processor, "ampDrive"), 2.5f);
    EXPECT_EQ(plainValue(*processor, "drive"), 0.0f);  // no value: the default
    EXPECT_EQ(plainValue(*processor, "reverb"), 0.0f); // not a number: the default

    // Unknown elements stay and are written back; the root keeps its tag.
    const std::string text = textOf(stateOf(*processor));
    EXPECT_NE(text.find("<PARAMS program=\"0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Extra a=\"1\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Other value=\"nan\"/>"), std::string::npos) << "names no parameter: kept as it was";
    // The reverb element is written back with the parameter's own value, not the nan it was read
    // with.
    EXPECT_EQ(text.find("id=\"reverb\" value=\"nan\""), std::string::npos);
}

TEST_F(StateFormat, KeyTuningReadingRules)
{
    const juce::String seventyTwo = valuesWith(0, "1", 72), seventyFour = valuesWith(0, "1", 74);
    // One doubled blank turns bellDb's 73 values into 74 tokens and bellDecay's 72 values into 73
    // tokens. So only bellDecay is read, and its first value 1 is kept.
    read(stateXml(model("index=\"0\"", array("levelDb", valuesWith(3, "2.5")) + array("swingDb", seventyTwo)
                                           + array("sustain", seventyFour)
                                           + array("bellDb", valuesWith(0, "1").replaceFirstOccurrenceOf(" ", "  "))
                                           + array("bellDecay", valuesWith(0, "1", 72).replaceFirstOccurrenceOf(" ", "  "))
                                           + array("cents", valuesWith({ { 1, "5000" }, { 2, "-5000" } }))
                                           + array("bellOn", valuesWith(4, "0.5"))
                                           + array("tinkOn", valuesWith(4, "nan"))
                                           + array("clangDb", valuesWith(7, "inf"))
                                           + array("tickDb", valuesWith(7, "nan"))
                                           + array("tinkDb", valuesWith(7, "-1e3x")))));
    const auto& t = tuning(0);
    EXPECT_EQ(t.levelDb[3], 2.5f);
    EXPECT_EQ(t.swingDb[0], 0.0f);
    EXPECT_EQ(t.sustain[0], 0.0f);
    EXPECT_EQ(t.bellDb[0], 0.0f);    // 74 tokens
    EXPECT_EQ(t.bellDecay[0], 1.0f); // 73 tokens, one of them empty
    EXPECT_EQ(t.cents[1], 1200.0f);
    EXPECT_EQ(t.cents[2], -1200.0f);
    EXPECT_TRUE(t.bellOn[4]);
    EXPECT_FALSE(t.tinkOn[4]);
    EXPECT_EQ(t.clangDb[7], 60.0f);
    EXPECT_EQ(t.tickDb[7], 0.0f);
    EXPECT_EQ(t.tinkDb[7], -60.0f);
}

TEST_F(StateFormat, EachArrayHasItsLimit)
{
    const auto limit = [](const juce::String& name) {
        if (name == "cents")
            return 1200.0f;
        if (name == "bellDecay" || name == "bellRatio")
            return 4.0f;
        if (name == "sustain")
            return 1.0f;
        if (juce::StringArray { "pickupDistance", "pickupSymmetry", "hammerStiffness", "hammerForce", "swingPow",
                                "thudTone", "tinkDecay" }
                .contains(name))
            return 2.0f;
        if (juce::StringArray { "clangPow", "glockVel", "tinkRatio" }.contains(name))
            return 8.0f;
        return 60.0f;
    };
    juce::String arrays;
    for (const auto& field : kKeyTuningFloatFields)
        arrays += array(field.name, valuesWith({ { 0, "1e9" }, { 1, "-1e9" } }));
    read(stateXml(model("index=\"2\"", arrays)));
    for (const auto& field : kKeyTuningFloatFields)
    {
        EXPECT_EQ((tuning(2).*field.values)[0], limit(field.name)) << field.name;
        EXPECT_EQ((tuning(2).*field.values)[1], -limit(field.name)) << field.name;
        EXPECT_EQ((tuning(2).*field.values)[2], 0.0f) << field.name;
    }
}

TEST_F(StateFormat, ModelElementRules)
{
    read(stateXml(model("index=\"1\"", array("levelDb", valuesWith(0, "1")) + array("cents", valuesWith(0, "3")))
                  + model("index=\"1\"", array("levelDb", valuesWith(0, "2")))
                  + model("", array("levelDb", valuesWith(1, "9")))            // no index: skipped
                  + model("index=\"3\"", array("levelDb", valuesWith(2, "9"))) // out of range: skipped
                  + model("index=\"zero\"", array("airDb", valuesWith(0, "4"))) // no digits: model 0
                  + "<model index=\"2\">" + array("levelDb", valuesWith(0, "9")) + "</model>" // case: ignored
                  + model("index=\" +2\"", array("LevelDb", valuesWith(0, "9"))))); // array name case: ignored
    EXPECT_EQ(tuning(1).levelDb[0], 2.0f); // the later Model wins for the arrays it carries
    EXPECT_EQ(tuning(1).cents[0], 3.0f);   // and leaves the others
    EXPECT_EQ(tuning(1).levelDb[1], 0.0f);
    EXPECT_EQ(tuning(0).airDb[0], 4.0f);
    // The Model with index 3 set levelDb[2]; model 0 staying zero shows it was not read into model
    // 0.
    EXPECT_EQ(tuning(0).levelDb[2], 0.0f);
    // Neither the lower-case model element nor the LevelDb array of the " +2" Model sets model 2.
    EXPECT_EQ(tuning(2).levelDb[0], 0.0f);
}

TEST_F(StateFormat, KeyTuningElementRules)
{
    auto tables = std::make_unique<Tables>();
    (*tables)[0].cents[0] = 5.0f;

    // Lower-case key-tuning element: removed, not read, so all zero.
    processor->setKeyTuning(*tables);
    read("<params program=\"0\"><keytuning>" + model("index=\"0\"", array("cents", valuesWith(0, "7")))
         + "</keytuning></params>");
    EXPECT_EQ(tuning(0).cents[0], 0.0f);
    EXPECT_EQ(textOf(stateOf(*processor)).find("keytuning"), std::string::npos);

    // No key-tuning element at all: all zero, and the engine is handed zeros.
    processor->setKeyTuning(*tables);
    read("<params program=\"0\"/>");
    EXPECT_EQ(tuning(0).cents[0], 0.0f);
    // The tables pending for the engine are cleared too, not only keyTuning.
    EXPECT_EQ(ProcessorTestAccess::pendingKeyTuning(*processor)[0].cents[0], 0.0f);

    // Only the first KeyTuning is read; every one is removed.
    read("<params><KeyTuning>" + model("index=\"0\"", array("cents", valuesWith(0, "1")))
         + "</KeyTuning><KeyTuning>" + model("index=\"0\"", array("cents", valuesWith(0, "2"))) + "</KeyTuning></params>");
    EXPECT_EQ(tuning(0).cents[0], 1.0f);
    const std::string text = textOf(stateOf(*processor));
    // Equal first and last positions mean the written state holds exactly one KeyTuning element.
    EXPECT_EQ(text.find("<KeyTuning>"), text.rfind("<KeyTuning>"));
}

} // namespace
