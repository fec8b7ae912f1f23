// The identity a host reads from the module. AAX cannot be built on this
// platform, so its settings are checked here, where the shared code carries
// them for every format.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
/** The value of a numeric statement such as FILEVERSION in a version resource. */
juce::String numericStatement (const juce::StringArray& lines, const juce::String& key)
{
    for (const auto& line : lines)
        if (line.trim().startsWith (key + " "))
            return line.trim().fromFirstOccurrenceOf (" ", false, false).trim();

    return {};
}

/** The text of a VALUE "name", "text\0" line in a version resource. */
juce::String stringValue (const juce::StringArray& lines, const juce::String& name)
{
    for (const auto& line : lines)
        if (line.trim().startsWith ("VALUE \"" + name + "\""))
            return line.fromFirstOccurrenceOf (",", false, false).trim().unquoted().upToLastOccurrenceOf ("\\0", false, false);

    return {};
}
} // namespace

TEST (PluginIdentity, NamesAndCodesAreTheProducts)
{
    EXPECT_STREQ (JucePlugin_Name, "Corvanth-Ruvirev-v2");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Brenlow");
    EXPECT_STREQ (JucePlugin_Desc, "Plug-in for cm control");
    EXPECT_EQ (JucePlugin_ManufacturerCode, 0x4272656e) << "'Bren'";
    EXPECT_EQ (JucePlugin_PluginCode, 0x644f7261) << "'dOra'";
    EXPECT_STREQ (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), "com.qz.cmPlugin");
    EXPECT_EQ (JucePlugin_AAXManufacturerCode, JucePlugin_ManufacturerCode);
    EXPECT_EQ (JucePlugin_AAXProductId, JucePlugin_PluginCode);
}

TEST (PluginIdentity, TheTwoVersionTextsStayApart)
{
    // The module's version resource carries 2.0.1.20231219; the AAX package
    // version is the processor's 1.0.1.20230510 read as 1 * 2^24 + 0 * 2^16 + 1 * 2^8 + 20230510.
    EXPECT_STREQ (JucePlugin_VersionString, "2.0.1.20231219");
    EXPECT_EQ (JucePlugin_VersionCode, 37007982);
    EXPECT_STREQ (CM_PROCESSOR_VERSION, "1.0.1.20230510");
}

TEST (PluginIdentity, TheModuleVersionResourceCarriesTheModulesVersion)
{
    // The Windows AAX module's version resource, as the build writes it. Its
    // numeric file version keeps the low 16 bits of the date, all a field holds.
    juce::StringArray lines;
    lines.addLines (juce::File (CM_MODULE_VERSION_RESOURCE).loadFileAsString());
    ASSERT_FALSE (lines.isEmpty());

    struct Entry
    {
        juce::String text, expected;
    };
    const Entry numeric[] { { "FILEVERSION", "2,0,1,46131" }, { "PRODUCTVERSION", "0,0,0,0" } };
    const Entry strings[] {
        // clang-format off
        { "FileVersion", "2.0.1.20231219" },
        { "ProductVersion", "2.0.1.20231219" },
        { "ProductName", "Corvanth-Ruvirev-v2" },
        { "FileDescription", "Corvanth-Ruvirev-v2" },
        // clang-format on
    };

    for (const auto& entry : numeric)
        EXPECT_EQ (numericStatement (lines, entry.text), entry.expected) << entry.text;

    for (const auto& entry : strings)
        EXPECT_EQ (stringValue (lines, entry.text), entry.expected) << entry.text;
}

TEST (PluginIdentity, ASoundFieldEffectWithMidiInput)
{
    EXPECT_EQ (JucePlugin_AAXCategory, 0x200);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 1);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ (JucePlugin_IsSynth, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
    EXPECT_EQ (JucePlugin_EditorRequiresKeyboardFocus, 1);
    EXPECT_STREQ (JucePlugin_LV2URI, "https://brenlow.example/plugins/corvanth-ruvirev-v2");
}
