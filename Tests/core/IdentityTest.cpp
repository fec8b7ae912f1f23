// The identity a host reads from the module. AAX cannot be built on this
// platform, so its settings are checked here, where the shared code carries
// them for every format.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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
