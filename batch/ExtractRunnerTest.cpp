// Testing an archive with the extraction runner: every chosen entry is decoded and checked
// as an extraction would, nothing is written, and the failures are collected for a report.
#include "batch/ExtractRunner.h"

#include "batch/EngineJob.h"
#include "batch/UDecompressOption.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/MessageHooks.h"

#include <chrono>

void TExtractRunner::AddTestFailure(const std::string& entry, TTestFault fault, const std::string& message)
{
    // One line per entry: the first fault found is its reason (an unknown method also
    // ends in a CRC mismatch).
    if (!FTestReport->Failures.empty() && FTestReport->Failures.back().Entry == entry)
        return;
    FTestReport->Failures.push_back({ entry, fault, message });
}

TArchiveTestReport TExtractRunner::TestArchive(
    TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& names)
{
    TRunScope scope(FCore);
    TDecompressSettings& rec = settings ? *settings : OwnSettings();
    FSettings = &rec;
    TArchiveTestReport report;
    const auto started = std::chrono::steady_clock::now();
    struct TEnd {
        TExtractRunner& Runner;
        TArchiveTestReport& Report;
        std::chrono::steady_clock::time_point Started;
        ~TEnd()
        {
            Runner.FTestReport = nullptr;
            Runner.FExactEntries.clear();
            Report.Seconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
        }
    } end { *this, report, started };
    FTestReport = &report;

    TvmDeCompressEx reader;
    OpenArchiveReader(reader, archive, rec);
    reader.SetTestOnly(true);
    reader.SetRecreateDirs(false); // folder entries hold nothing to test
    if (names.empty()) {
        reader.SetDoAll(true);
    } else {
        FExactEntries = std::unordered_set<std::string>(names.begin(), names.end());
        ChooseExactEntries(reader);
    }

    int current = -1;
    auto entryOf = [&reader](int i) { return reader.EntryDirectory(i) + reader.EntryName(i); };
    const auto startUnZip = reader.OnStartUnZip;
    reader.OnStartUnZip = [&](TvmDeCompressEx* sender, int index, std::string& fname, bool& skip) {
        current = index;
        startUnZip(sender, index, fname, skip);
    };
    reader.OnEndUnZip = [&](TvmDeCompressEx*, int, const std::string&) { ++report.Tested; };
    reader.OnBadCRC = [&](TvmDeCompressEx*, uint32_t, uint32_t, int index) {
        AddTestFailure(entryOf(index), tfBadCrc, {});
    };
    reader.OnHandleMessage
        = [&](TvmDeCompressEx*, int id, const std::string& text, const std::string&, unsigned, int& answer) {
              if (current >= 0)
                  AddTestFailure(entryOf(current), id == emUnknownMethod ? tfUnknownMethod : tfError, text);
              answer = IDOK;
          };

    HandEventsToStartingThread(reader);
    try {
        RunEngineJob([&reader] { reader.ExtractEntries(); });
    } catch (const EUserCanceled&) {
        report.Cancelled = true;
    } catch (const std::exception& e) {
        // Data that cannot be read at all ends the test at the entry it broke in.
        if (current < 0)
            throw;
        AddTestFailure(entryOf(current), tfError, e.what());
    }
    if (CancelPressed())
        report.Cancelled = true;
    return report;
}
