/*
 * Round-trips a resection proposal through ProposalFile's JSON text and checks that malformed or
 * missing files are refused. Each test writes text into the fixture's temporary directory with
 * std::ofstream and reads it back through ProposalFile::Read. The writer's output and the reader's
 * checks are therefore exercised together, and every refusal is expected as std::runtime_error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "vemoProposalFile.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
using ProposalFileTest = TemporaryDirectoryTest;

TEST_F(ProposalFileTest, ReadsBackWhatItWroteExactly)
{
  auto written = ResectionProposalDescriptorProperty::New();
  // Escaped quotes and a two-byte UTF-8 sequence in the name check that the JSON escaping and
  // UTF-8 text survive the round trip unchanged.
  written->SetResectionProposalName("Couinaud \"segments\" \xC3\xA4");
  ResectionProposalDescriptorProperty::LabelDescriptor a;
  a.label = 3;
  a.name = "S_III";
  a.resectionType = ResectionProposalDescriptorProperty::ResectedPart;
  a.volume = 0.1 + 0.2; // not exactly 0.3: must survive the text
  // 1/3 and 1e-7 have no short decimal form, so the colour and volume must be written with enough
  // digits to read back bit-equal; the EXPECT_EQ on the whole descriptor set at the end depends on
  // it.
  a.r = 1.0f / 3.0f;
  a.g = 0.5f;
  a.b = 1e-7f;
  a.surfaceIndex = 1;
  auto b = a;
  b.label = 8;
  b.name = "S_VIII";
  b.resectionType = ResectionProposalDescriptorProperty::RemainingPart;
  b.volume = 1234.5678901234567;
  b.surfaceIndex = 0;
  written->AddLabelDescriptor(a);
  written->AddLabelDescriptor(b);
  std::ofstream(Path("proposal.json")) << ProposalFile::ToJson(*written);

  const auto read = ProposalFile::Read(Path("proposal.json"));
  EXPECT_EQ(read->GetResectionProposalName(), written->GetResectionProposalName());
  EXPECT_EQ(read->GetLabelDesriptorSet(), written->GetLabelDesriptorSet());
  // Until SetTumourInRemnantMl is called, no figure is written or read.
  EXPECT_FALSE(read->HasTumourInRemnant()) << "no tumour measured, no figure";

  // The tumour left in the remnant, when measured, reads back exactly.
  written->SetTumourInRemnantMl(0.1 + 0.7);
  const std::string json = ProposalFile::ToJson(*written);
  EXPECT_NE(json.find("\"tumourInRemnantMl\""), std::string::npos) << json;
  std::ofstream(Path("proposal.json")) << json;
  EXPECT_EQ(ProposalFile::Read(Path("proposal.json"))->GetTumourInRemnantMl(), 0.1 + 0.7);
  // A negative tumour volume is refused even though the rest of the text is valid.
  std::ofstream(Path("proposal.json")) << "{\"name\": \"x\", \"labels\": [], \"tumourInRemnantMl\": -1}";
  EXPECT_THROW(ProposalFile::Read(Path("proposal.json")), std::runtime_error);
}

TEST_F(ProposalFileTest, RefusesMalformedDescriptions)
{
  const auto label = [](const std::string & label, const std::string & volume, const std::string & color)
  {
    return "{\"name\": \"x\", \"labels\": [{\"label\": " + label +
           ", \"name\": \"a\", \"resectionType\": 2, "
           "\"volume\": " +
           volume + ", \"color\": " + color + ", \"surfaceIndex\": 0}]}";
  };
  // The first texts fail ever earlier in parsing: empty, unbalanced, wrong top-level type, missing
  // labels, incomplete label; the rest fail one field check each.
  const std::vector<std::string> texts = {
    "",
    "{",
    "[]",
    "{\"name\": \"x\"}",
    "{\"name\": \"x\", \"labels\": [{\"label\": 1}]}",
    label("1", "1", "[1, 2]"),        // two colour components
    label("1e300", "1", "[1, 2, 3]"), // not a whole number of the int range
    label("2147483648", "1", "[1, 2, 3]"),
    label("3.5", "1", "[1, 2, 3]"),
    label("\"3\"", "1", "[1, 2, 3]"),
    label("1", "1", "[1e300, 0, 0]"), // beyond the float range
    label("1", "\"1\"", "[1, 2, 3]"),
    "{\"name\": \"\xff\", \"labels\": []}", // not UTF-8
  };
  for (const auto & text : texts)
  {
    std::ofstream(Path("proposal.json")) << text;
    EXPECT_THROW(ProposalFile::Read(Path("proposal.json")), std::runtime_error) << text;
  }
  // The lowest int is accepted, the boundary partner of 2147483648 refused above; it is written as
  // -2147483647 - 1 because 2147483648 is not an int literal.
  std::ofstream(Path("proposal.json")) << label("-2147483648", "0", "[0, 0.5, 1]");
  EXPECT_EQ(ProposalFile::Read(Path("proposal.json"))->GetLabelDescriptor(-2147483647 - 1).g, 0.5f);
  // A file that does not exist is refused with the same exception type.
  EXPECT_THROW(ProposalFile::Read(Path("missing.json")), std::runtime_error);
}
} // namespace
} // namespace vemo
