/*
 * Reads a semicolon-separated list of codes from the left and makes one import job per catalog
 * code, stopping at the first token that is none; the jobs built before it are kept.
 */
#include "catalog/JobList.h"

#include "catalog/Catalog.h"
#include "common/Text.h"

namespace libranto {

JobListBuild BuildJobs(const std::wstring& standards, const std::wstring& tempFolder, const std::wstring& programFolder,
                       const std::wstring& consoleCommand)
{
    JobListBuild build;
    std::wstring remainder = standards;
    for (;;) {
        const std::size_t semicolon = remainder.find(L';');
        const std::wstring token = remainder.substr(0, semicolon);
        const CatalogIndex index = FindStandardIndex(token);
        // With "ANSI;XX;;DIN", XX being no code, ANSI gets a job and unmetCodes becomes XX and
        // DIN, the empty token between them skipped. A list that ends in ";" stops here too, with
        // an empty unknownToken and no unmet codes.
        if (index < 0) {
            build.stoppedAtUnknown = true;
            build.unknownToken = token;
            for (std::wstring rest = remainder;;) {
                const std::size_t end = rest.find(L';');
                if (end != 0 && !rest.empty())
                    build.unmetCodes.push_back(rest.substr(0, end));
                if (end == std::wstring::npos)
                    break;
                rest = rest.substr(end + 1);
            }
            return build;
        }
        const CatalogEntry& entry = g_catalog[static_cast<std::size_t>(index)];
        const std::wstring archive = entry.archiveName;
        LibraryJob job;
        // Taken from the catalog and not from the token, so "ansi" gives "ANSI".
        job.code = entry.code;
        job.libraryName = entry.libraryName;
        job.archivePath = FormatText(L"%s\\%s", {programFolder, archive});
        job.logPath = FormatText(L"%s\\Import_%s.log", {tempFolder, archive});
        job.libraryGuid = entry.libraryGuid;
        job.consoleCommand = consoleCommand;
        build.jobs.push_back(std::move(job));
        if (semicolon == std::wstring::npos)
            return build;
        remainder = remainder.substr(semicolon + 1);
    }
}

}  // namespace libranto
