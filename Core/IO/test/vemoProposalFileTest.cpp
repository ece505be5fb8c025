#include <gtest/gtest.h>

#include <fstream>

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
  written->SetResectionProposalName("Couinaud \"segments\" \xC3\xA4");
  ResectionProposalDescriptorProperty::LabelDescriptor a;
  a.label = 3;
  a.name = "S_III";
  a.resectionType = ResectionProposalDescriptorProperty::ResectedPart;
  a.volume = 0.1 + 0.2; // not exactly 0.3: must survive the text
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
}

TEST_F(ProposalFileTest, RefusesMalformedDescriptions)
{
  for (const char * text : { "", "{", "[]", "{\"name\": \"x\"}", "{\"name\": \"x\", \"labels\": [{\"label\": 1}]}",
                             "{\"name\": \"x\", \"labels\": [{\"label\": 1, \"name\": \"a\", \"resectionType\": 2, "
                             "\"volume\": 1, \"color\": [1, 2], \"surfaceIndex\": 0}]}" })
  {
    std::ofstream(Path("proposal.json")) << text;
    EXPECT_THROW(ProposalFile::Read(Path("proposal.json")), std::runtime_error) << text;
  }
  EXPECT_THROW(ProposalFile::Read(Path("missing.json")), std::runtime_error);
}
} // namespace
} // namespace vemo
