#include "catalog/Catalog.h"

#include "common/Text.h"

namespace libranto {

const std::array<const wchar_t*, CATALOG_SIZE> g_standardCodes = {
    L"ANSI", L"DIN",     L"ISO",   L"JISGB",   L"FEATURE", L"OTHER",  L"PARKER",
    L"GOST", L"ROUTSYS", L"SHEET", L"MOLD_MM", L"IDF",     L"CUSTOM",
};

const std::array<const wchar_t*, CATALOG_SIZE> g_libraryNames = {
    L"QX2020_Kintra ANSI",
    L"QX2020_Kintra DIN",
    L"QX2020_Kintra ISO",
    L"QX2020_Kintra JIS & GB",
    L"QX2020_Kintra Feature",
    L"QX2020_Kintra OTHER",
    L"QX2020_Kintra Parker",
    L"QX2020_Kintra GOST",
    L"QX2020_Kintra Routed Systems",
    L"QX2020_Kintra Sheet Metal",
    L"QX2020_Kintra Mold Metric",
    L"QX2020_Kintra IDF",
    L"QX2020_CUSTOM",
};

const std::array<const wchar_t*, CATALOG_SIZE> g_archiveNames = {
    L"KintraANSI.zip",       L"KintraDIN.zip",           L"KintraISO.zip",
    L"KintraJISGB.zip",      L"KintraFeature.zip",       L"KintraOTHER.zip",
    L"KintraParker.zip",     L"KintraGOST.zip",          L"KintraRoutedSystems.zip",
    L"KintraSheetMetal.zip", L"KintraMoldMetricSub.zip", L"KintraIDF.zip",
    L"Custom.zip",
};

CatalogIndex FindStandardIndex(const std::wstring& code)
{
    for (std::size_t i = 0; i < g_standardCodes.size(); ++i)
        if (EqualsNoCase(code, g_standardCodes[i]))
            return static_cast<CatalogIndex>(i);
    return -1;
}

}  // namespace libranto
