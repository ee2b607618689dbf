// ============================================================================
//  DEPLOYMENT DATA - replace the GUIDs for a deployment; change nothing else.
//  Every GUID is in registry text form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
//  The development server's package and library archives are generated from this
//  file, so they always match what the program asks for.
// ============================================================================
#include "deployment/DeploymentData.h"

namespace libranto {

// Product codes of the data-management server's installer packages (asked first).
const std::array<const wchar_t*, SERVER_PRODUCT_CODE_COUNT> g_serverProductCodes = {
    L"{382C1236-75BC-45A9-B3ED-9116CE8DC5A4}", L"{9F6E6E6C-58CD-43BF-A480-92B6BCB030A5}",
    L"{427F9950-23EF-420E-8A3D-AC8DF95E7D25}", L"{FBFDC333-7E70-42BD-B1A1-E2C00D12AC7D}",
    L"{95847A24-8DA7-49E3-B2A8-D78568A819EF}", L"{EFCA5198-1292-4FA9-AA09-1BF975C50B91}",
    L"{A29E9997-AD70-468C-A4A4-EC9C7F8C6E48}", L"{FE1A689F-8E68-43E6-A17E-D851E217342E}",
};

// Further product codes of the server (asked second).
const std::array<const wchar_t*, ALT_SERVER_PRODUCT_CODE_COUNT> g_altServerProductCodes = {
    L"{72A5BF50-23AF-4A6B-BDE4-BEC273295F37}", L"{0FC227D4-9C45-47E1-901D-EFC29A02CE6A}",
    L"{67D60146-1B82-4B25-9C52-C449BFB7C111}", L"{ACFD580F-1C1B-4C3D-991A-7D43BB703CF0}",
    L"{C9523CF1-7ECE-455E-B635-65EF248E629A}", L"{48C15462-EADC-4394-BB95-B8C97E3225AF}",
    L"{5C7A2223-E371-404A-9C25-32F6FCE91F6A}", L"{D113CEEE-BA0F-486A-B54B-8E268FC8DA48}",
    L"{0CBC8C67-4CE5-47D1-8DE2-60FDDC3824D0}",
};

// The library catalog: code, name in the server, archive, and the library's identifier (the
// GUID is deployment data: the one under which the server knows the library in that archive).
// clang-format off: one library a line
const std::array<CatalogEntry, CATALOG_SIZE> g_catalog = {{
    {L"ANSI", L"QX2020_Kintra ANSI", L"KintraANSI.zip", L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}"},
    {L"DIN", L"QX2020_Kintra DIN", L"KintraDIN.zip", L"{46E8D4D2-44F0-436A-978B-D1F8D4AC9715}"},
    {L"ISO", L"QX2020_Kintra ISO", L"KintraISO.zip", L"{73228C29-6F29-47FC-BE9A-0602F16F3F9A}"},
    {L"JISGB", L"QX2020_Kintra JIS & GB", L"KintraJISGB.zip", L"{E7343991-4730-4419-9077-630779A78962}"},
    {L"FEATURE", L"QX2020_Kintra Feature", L"KintraFeature.zip", L"{C0C37A21-4124-4000-A197-8458C9212C3C}"},
    {L"OTHER", L"QX2020_Kintra OTHER", L"KintraOTHER.zip", L"{B70A2920-4190-4F95-A037-13AD61FED18D}"},
    {L"PARKER", L"QX2020_Kintra Parker", L"KintraParker.zip", L"{4C518D4E-9F00-4EA1-A2B7-2271D18E7397}"},
    {L"GOST", L"QX2020_Kintra GOST", L"KintraGOST.zip", L"{77AF45BD-D004-4F41-B247-E4508A8A80A5}"},
    {L"ROUTSYS", L"QX2020_Kintra Routed Systems", L"KintraRoutedSystems.zip",
     L"{C167C71E-EBFD-45B5-BD61-7E1375495131}"},
    {L"SHEET", L"QX2020_Kintra Sheet Metal", L"KintraSheetMetal.zip", L"{4C8B6CC0-0FEB-49A7-9DCC-0F1E0878D409}"},
    {L"MOLD_MM", L"QX2020_Kintra Mold Metric", L"KintraMoldMetricSub.zip", L"{E061B21B-D682-4E60-86AD-5F57DF1C145C}"},
    {L"IDF", L"QX2020_Kintra IDF", L"KintraIDF.zip", L"{AF7E373A-B126-418C-84F2-7C7CF9562716}"},
    {L"CUSTOM", L"QX2020_CUSTOM", L"Custom.zip", L"{5BA4A4F0-31B9-4198-B729-B9E7A864A80C}"},
}};
// clang-format on

}  // namespace libranto
