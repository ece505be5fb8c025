/*
 * Plans one cohort case into OUT/CASE and keeps its result.json, which records the outcome and
 * lets a later run skip an unchanged case. Run first checks that the case's inputs do not lie
 * under OUT/CASE. It then computes the fingerprint and compares it with the one Read finds in the
 * old result, stopping on a match. Otherwise it plans into a hidden .CASE.running-PID folder,
 * writes result.json there through ToJson, and Replace swaps that folder for OUT/CASE. Write and
 * RecordFailure instead write a result straight into OUT/CASE, without the swap.
 */
#include "vemoCohortCaseRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "vemoExceptionText.h"
#include "vemoIOUtil.h"

namespace vemo
{
namespace fs = std::filesystem;

namespace
{
/** Whether `path` lies in `folder` (both made canonical where they exist). */
bool
Inside(const fs::path & path, const fs::path & folder)
{
  std::error_code error;
  // weakly_canonical resolves only the leading parts that exist, so an OUT/CASE that has not been
  // made yet still compares by its spelled-out components.
  const fs::path p = fs::weakly_canonical(path, error);
  const fs::path f = fs::weakly_canonical(folder, error);
  auto pi = p.begin();
  // Walks both paths component by component. The path is inside when each component of the folder
  // matches the one at the same place in the path: /data/out/c1/ct.nii lies in /data/out/c1, while
  // /data/out/c10 does not, because c10 differs from c1.
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
  {
    // An empty component comes from a trailing separator and is passed over.
    if (fi->empty())
    {
      continue;
    }
    if (pi == p.end() || *pi != *fi)
    {
      return false;
    }
  }
  return true;
}

/** Puts the freshly planned folder in the place of OUT/NAME. */
void
Replace(const fs::path & fresh, const fs::path & target)
{
  std::error_code error;
  // The aside folder is hidden and carries this process id, so two processes replacing the same
  // case do not share it.
  const fs::path old =
    target.parent_path() / ("." + target.filename().string() + ".old-" + std::to_string(static_cast<long>(getpid())));
  // Clears anything left under that name by an earlier interrupted swap before reusing it.
  fs::remove_all(old, error);
  if (fs::exists(target, error))
  {
    // rename without an error code throws std::filesystem::filesystem_error on failure, so a
    // failed move aside stops before the fresh folder is put in place.
    fs::rename(target, old);
  }
  fs::rename(fresh, target);
  // The previous folder is deleted only after the fresh one is in place; if that rename threw, the
  // old folder would remain under the hidden name.
  fs::remove_all(old, error);
}
} // namespace

std::string
CohortCaseRun::ResultFile(const std::string & out, const std::string & name)
{
  // For example, out "runs" and name "c1" give runs/c1/result.json.
  return (fs::path(out) / name / "result.json").string();
}

std::string
CohortCaseRun::ToJson(const Record & record)
{
  nlohmann::json json;
  json["case"] = record.name;
  json["status"] = record.status;
  json["error"] = record.error;
  json["fingerprint"] = record.fingerprint;
  // A missing organ volume is written as JSON null, which Read turns back into an empty optional.
  json["organ_ml"] = record.organMl ? nlohmann::json(*record.organMl) : nlohmann::json(nullptr);
  // Proposals become an object keyed by proposal key, so an empty list still yields {} and a
  // repeated key keeps the last figures.
  json["proposals"] = nlohmann::json::object();
  for (const auto & p : record.proposals)
  {
    json["proposals"][p.key] = { { "resected_ml", p.resectedMl },
                                 { "remnant_ml", p.remnantMl },
                                 { "remnant_percent", p.remnantPercent },
                                 { "functional_remnant_ml",
                                   p.functionalRemnantMl ? nlohmann::json(*p.functionalRemnantMl)
                                                         : nlohmann::json(nullptr) } };
  }
  json["skipped"] = nlohmann::json::array();
  for (const auto & s : record.skipped)
  {
    json["skipped"].push_back({ { "step", s.step }, { "reason", s.reason } });
  }
  json["timings"] = nlohmann::json::array();
  for (const auto & t : record.timings)
  {
    json["timings"].push_back({ { "step", t.step }, { "seconds", t.seconds } });
  }
  // Run sets this to the whole case's time, counted from before fingerprinting.
  json["seconds"] = record.seconds;
  // Names and messages may hold bytes that are not UTF-8 (a Latin-1 folder name).
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<CohortCaseRun::Record>
CohortCaseRun::Read(const std::string & out, const std::string & name)
{
  std::ifstream in(ResultFile(out, name), std::ios::binary);
  if (!in)
  {
    // A missing result reads as none, which Run treats as never planned.
    return std::nullopt;
  }
  try
  {
    // A parse error, a missing "status" or a wrongly typed field throws, and the catch turns it
    // into none, so a damaged file makes the case run again.
    const nlohmann::json json = nlohmann::json::parse(in);
    Record record;
    record.name = name;
    // status is the only required field; the others fall back to empty or zero.
    record.status = json.at("status").get<std::string>();
    record.error = json.value("error", std::string());
    record.fingerprint = json.value("fingerprint", std::string());
    if (json.contains("organ_ml") && json["organ_ml"].is_number())
    {
      record.organMl = json["organ_ml"].get<double>();
    }
    if (json.contains("proposals"))
    {
      // nlohmann::json keeps object keys sorted, so proposals come back ordered by key, not in the
      // order they were written.
      for (const auto & [key, p] : json["proposals"].items())
      {
        CasePlan::ProposalFigures figures;
        figures.key = key;
        figures.resectedMl = p.at("resected_ml").get<double>();
        figures.remnantMl = p.at("remnant_ml").get<double>();
        figures.remnantPercent = p.at("remnant_percent").get<double>();
        if (p.contains("functional_remnant_ml") && p["functional_remnant_ml"].is_number())
        {
          figures.functionalRemnantMl = p["functional_remnant_ml"].get<double>();
        }
        record.proposals.push_back(figures);
      }
    }
    for (const auto & s : json.value("skipped", nlohmann::json::array()))
    {
      record.skipped.push_back({ s.at("step").get<std::string>(), s.at("reason").get<std::string>() });
    }
    for (const auto & t : json.value("timings", nlohmann::json::array()))
    {
      record.timings.push_back({ t.at("step").get<std::string>(), t.at("seconds").get<double>() });
    }
    record.seconds = json.value("seconds", 0.0);
    return record;
  }
  catch (const std::exception &)
  {
    return std::nullopt;
  }
}

void
CohortCaseRun::Write(const std::string & out, const Record & record)
{
  // Makes OUT/NAME first so the write does not fail for a new case.
  IOUtil::MakeDirectory((fs::path(out) / record.name).string());
  IOUtil::WriteText(ResultFile(out, record.name), ToJson(record));
}

void
CohortCaseRun::RecordFailure(const std::string & out, const std::string & name, const std::string & error)
{
  Record record;
  record.name = name;
  record.status = "failed";
  record.error = error;
  // The empty fingerprint keeps Run from ever reusing this result.
  Write(out, record);
}

int
CohortCaseRun::Run(const CohortCases::Case & item,
                   const std::string & out,
                   const CasePlan::Options & options,
                   bool force,
                   std::ostream & log)
{
  const fs::path target = fs::path(out) / item.name;
  for (const auto & file : item.files)
  {
    // Replace would delete OUT/CASE and these inputs with it, so the run stops before touching
    // anything.
    if (Inside(file.path, target))
    {
      // Thrown rather than recorded: no result is written and the caller gets the exception.
      throw std::runtime_error(target.string() + ": the output folder holds the case's own file " + file.path);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  Record record;
  record.name = item.name;
  try
  {
    // Fingerprint reads every input file, so an unreadable input fails here, before any planning.
    record.fingerprint = CohortCases::Fingerprint(item, options);
  }
  catch (const std::exception & e)
  {
    record.status = "failed";
    record.error = e.what();
    // Written straight into OUT/CASE through Write, so the rest of that folder is kept. The record
    // has no fingerprint, so the next run tries again.
    Write(out, record);
    log << item.name << ": failed: " << record.error << "\n";
    return 1;
  }
  if (!force)
  {
    const auto earlier = Read(out, item.name);
    // An empty earlier fingerprint never matches, so a RecordFailure result is always planned
    // again. A failed result with the same fingerprint is reused and stays failed until forced.
    if (earlier && !earlier->fingerprint.empty() && earlier->fingerprint == record.fingerprint)
    {
      log << item.name << ": inputs and options unchanged, not planned again (" << earlier->status << ")\n";
      return earlier->Ok() ? 0 : 1;
    }
  }

  // This prefix plus the pid is also the name CohortLocalRun removes when a case's process ends
  // abnormally.
  const std::string runningPrefix = "." + item.name + ".running-";
  const fs::path fresh = fs::path(out) / (runningPrefix + std::to_string(static_cast<long>(getpid())));
  std::error_code error;
  // Half-made folders of this case whose process is gone (interrupted runs).
  for (const auto & entry : fs::directory_iterator(out, error))
  {
    const std::string name = entry.path().filename().string();
    if (name.rfind(runningPrefix, 0) == 0)
    {
      // The pid is the digits after the prefix; ".c1.running-4312" gives 4312.
      const long pid = std::strtol(name.c_str() + runningPrefix.size(), nullptr, 10);
      // Signal 0 only checks that the process exists. ESRCH means there is none; EPERM, a live
      // process of another user, keeps the folder.
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      {
        fs::remove_all(entry.path(), error);
      }
    }
  }
  // Removes a folder left by an earlier process that happened to get the same pid.
  fs::remove_all(fresh, error);
  IOUtil::MakeDirectory(fresh.string());
  try
  {
    std::vector<CasePlan::Skipped> notes;
    const auto reading = std::chrono::steady_clock::now();
    const CasePlan::Inputs inputs = CohortCases::Load(item, notes);
    const std::chrono::duration<double> read = std::chrono::steady_clock::now() - reading;
    record.timings.push_back({ "reading the inputs", read.count() });
    // CasePlan writes its output into the hidden folder, never straight into OUT/CASE.
    const CasePlan::Result result = CasePlan::Run(inputs, options, fresh.string());
    record.status = "ok";
    record.organMl = result.organMl;
    record.proposals = result.proposals;
    record.skipped = notes;
    // Notes from loading come before the planner's skipped steps.
    record.skipped.insert(record.skipped.end(), result.skipped.begin(), result.skipped.end());
    record.timings.insert(record.timings.end(), result.timings.begin(), result.timings.end());
  }
  catch (const itk::ExceptionObject & e)
  {
    record.status = "failed";
    record.error = ExceptionText(e);
  }
  catch (const std::exception & e)
  {
    record.status = "failed";
    record.error = e.what();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  record.seconds = elapsed.count();
  // result.json goes into the fresh folder before the swap, so OUT/CASE appears with its result
  // already in it, for failed cases too.
  IOUtil::WriteText((fresh / "result.json").string(), ToJson(record));
  Replace(fresh, target);
  if (record.Ok())
  {
    char seconds[32];
    // One decimal: 83.47 s is logged as 83.5.
    std::snprintf(seconds, sizeof(seconds), "%.1f", record.seconds);
    log << item.name << ": planned in " << seconds << " s";
    for (const auto & s : record.skipped)
    {
      log << "; skipped " << s.step << " (" << s.reason << ")";
    }
    log << "\n";
    // Exit status 0 for planned and 1 for failed; CohortLocalRun counts both as a normal end.
    return 0;
  }
  log << item.name << ": failed: " << record.error << "\n";
  return 1;
}
} // namespace vemo
