/*
 * Tests ResectionVolumetry, which sums the volumes of a resection proposal descriptor by resection
 * type or by label and derives two corrected volumes and three maximal body weights from a volume.
 * Each figure has three overloads, keyed by a resection type, a label or a volume in ml, and only
 * the last works without a descriptor. With the defaults, corrected volume 1 is volume * 0.75 and
 * corrected volume 2 is volume * 0.656 + 87.629. Each body weight is a volume * density / 0.008 /
 * 1000 in kg. Unknown labels, a missing descriptor and volumes that are negative, not a number or
 * infinite must raise exceptions instead of giving a figure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "vemoLogCapture.h"
#include "vemoResectionVolumetry.h"

namespace vemo
{
namespace
{
using Descriptor = ResectionProposalDescriptorProperty;

// The name "Segment N" is what refusal messages quote, for example "label 2 (Segment 2)".
Descriptor::LabelDescriptor
MakeLabel(int label, int type, double volume)
{
  Descriptor::LabelDescriptor d;
  d.label = label;
  d.name = "Segment " + std::to_string(label);
  d.resectionType = type;
  d.volume = volume;
  d.surfaceIndex = label;
  return d;
}

/** The five derived figures of one volume, as the volumetry's three families give them. */
struct Figures
{
  double corrected1, corrected2, bodyWeight, bodyWeight1, bodyWeight2;
};

// The family string is streamed into each failure message, so a mismatch tells which overload set
// produced it.
void
ExpectFigures(const Figures & actual, const Figures & expected, const std::string & family)
{
  EXPECT_DOUBLE_EQ(actual.corrected1, expected.corrected1) << family;
  EXPECT_DOUBLE_EQ(actual.corrected2, expected.corrected2) << family;
  EXPECT_DOUBLE_EQ(actual.bodyWeight, expected.bodyWeight) << family;
  EXPECT_DOUBLE_EQ(actual.bodyWeight1, expected.bodyWeight1) << family;
  EXPECT_DOUBLE_EQ(actual.bodyWeight2, expected.bodyWeight2) << family;
}

template<typename TKey>
Figures
FiguresOf(const ResectionVolumetry * v, TKey key)
{
  // TKey selects the overload: a Descriptor type constant, an int label or a double volume.
  // FiguresOf(v, 7) and FiguresOf(v, 1000.0) therefore take different paths.
  return { v->GetCorrectedVolume1(key),
           v->GetCorrectedVolume2(key),
           v->GetMaxBodyWeight(key),
           v->GetMaxBodyWeightCorrected1(key),
           v->GetMaxBodyWeightCorrected2(key) };
}

/** Remnant (type 2) of 600 + 400 ml over labels 1 and 5, resected part
 * (type 3) of 250 ml at label 3, and label 7 of 1000 ml at risk. */
class VolumetryOfAProposal : public testing::Test
{
protected:
  void
  SetUp() override
  {
    // Descriptors are added out of label order, and the sums by type must come out the same
    // regardless. Label 7 holds 1000 ml, equal to the remnant sum 600 + 400, so all three families
    // expect the same figures.
    descriptor->AddLabelDescriptor(MakeLabel(5, Descriptor::RemainingPart, 400.0));
    descriptor->AddLabelDescriptor(MakeLabel(3, Descriptor::ResectedPart, 250.0));
    descriptor->AddLabelDescriptor(MakeLabel(1, Descriptor::RemainingPart, 600.0));
    descriptor->AddLabelDescriptor(MakeLabel(7, Descriptor::AreaAtRisk, 1000.0));
    volumetry->SetRPDescriptor(descriptor);
  }
  Descriptor::Pointer descriptor = Descriptor::New();
  ResectionVolumetry::Pointer volumetry = ResectionVolumetry::New();
};

TEST_F(VolumetryOfAProposal, FiguresOfARemnantOfOneLitre)
{
  // With the defaults for 1000 ml: 1000 * 0.75 = 750; 1000 * 0.656 + 87.629 = 743.629; 1000 /
  // 0.008 / 1000 = 125 kg; 750 / 8 = 93.75 kg; 743.629 / 8 = 92.953625 kg.
  const Figures expected{ 750.0, 743.629, 125.0, 93.75, 92.953625 };
  EXPECT_DOUBLE_EQ(volumetry->GetVolume(Descriptor::RemainingPart), 1000.0);
  ExpectFigures(FiguresOf(volumetry.GetPointer(), Descriptor::RemainingPart), expected, "by type");
  EXPECT_DOUBLE_EQ(volumetry->GetVolume(7), 1000.0);
  ExpectFigures(FiguresOf(volumetry.GetPointer(), 7), expected, "by label");
  ExpectFigures(FiguresOf(volumetry.GetPointer(), 1000.0), expected, "by volume");
}

TEST_F(VolumetryOfAProposal, VolumesSumOnlyTheirType)
{
  EXPECT_DOUBLE_EQ(volumetry->GetVolume(Descriptor::ResectedPart), 250.0);
  EXPECT_DOUBLE_EQ(volumetry->GetVolume(Descriptor::AreaAtRisk), 1000.0);
  // By label, 5 gives only its own 400 ml, not the 1000 ml of its type.
  EXPECT_DOUBLE_EQ(volumetry->GetVolume(5), 400.0);
  // 250 ml / 0.008 / 1000 = 31.25 kg.
  EXPECT_DOUBLE_EQ(volumetry->GetMaxBodyWeight(Descriptor::ResectedPart), 31.25);
}

TEST_F(VolumetryOfAProposal, TypeWithoutLabels)
{
  // Undefined has no labels, so its volume is 0 and only the intercept survives: corrected volume
  // 2 is 0 * 0.656 + 87.629, and its weight is 87.629 / 8 = 10.953625 kg.
  EXPECT_EQ(volumetry->GetVolume(Descriptor::Undefined), 0.0);
  ExpectFigures(FiguresOf(volumetry.GetPointer(), Descriptor::Undefined),
                { 0.0, 87.629, 0.0, 0.0, 10.953625 },
                "type without labels");
}

TEST_F(VolumetryOfAProposal, ConstantsChangeTheFigures)
{
  volumetry->SetLiverDensity(1.05);
  volumetry->SetMinimumLivermass(0.005);
  volumetry->SetCorrectionFactor(0.8);
  volumetry->SetRegressionFactor(0.5);
  volumetry->SetRegressionIncercept(100.0);
  // 1000 * 0.8 = 800; 1000 * 0.5 + 100 = 600; 1000 * 1.05 / 0.005 / 1000 = 210; 800 * 1.05 / 0.005
  // / 1000 = 168; 600 * 1.05 / 0.005 / 1000 = 126.
  ExpectFigures(FiguresOf(volumetry.GetPointer(), 1000.0), { 800.0, 600.0, 210.0, 168.0, 126.0 }, "changed constants");
}

TEST_F(VolumetryOfAProposal, UnknownLabelFailsAsTheDescriptorLookup)
{
  // LogCapture records the log while in scope. The unknown label is both logged and thrown as
  // std::logic_error, from the plain volume and from the derived figure alike.
  LogCapture capture;
  EXPECT_THROW(volumetry->GetVolume(42), std::logic_error);
  EXPECT_THROW(volumetry->GetMaxBodyWeightCorrected2(42), std::logic_error);
  EXPECT_TRUE(capture.HasLog("label descriptor for label not found"));
}

TEST(ResectionVolumetry, DefaultsAndModificationTime)
{
  auto volumetry = ResectionVolumetry::New();
  EXPECT_EQ(volumetry->GetNameOfClass(), std::string("ResectionVolumetry"));
  EXPECT_EQ(volumetry->GetLiverDensity(), 1.0);
  EXPECT_EQ(volumetry->GetMinimumLivermass(), 0.008);
  EXPECT_EQ(volumetry->GetCorrectionFactor(), 0.75);
  EXPECT_EQ(volumetry->GetRegressionFactor(), 0.656);
  EXPECT_EQ(volumetry->GetRegressionIncercept(), 87.629);
  EXPECT_EQ(volumetry->GetRPDescriptor(), nullptr);

  // Setters raise the modification time only when the value changes: 1.0 again leaves it, 1.1
  // raises it. Passing the same descriptor pointer twice likewise leaves it.
  auto time = volumetry->GetMTime();
  volumetry->SetLiverDensity(1.0);
  EXPECT_EQ(volumetry->GetMTime(), time);
  volumetry->SetLiverDensity(1.1);
  EXPECT_GT(volumetry->GetMTime(), time);

  auto descriptor = Descriptor::New();
  volumetry->SetRPDescriptor(descriptor);
  time = volumetry->GetMTime();
  volumetry->SetRPDescriptor(descriptor);
  EXPECT_EQ(volumetry->GetMTime(), time);
  EXPECT_EQ(volumetry->GetRPDescriptor(), descriptor.GetPointer());
}

TEST(ResectionVolumetry, WithoutDescriptor)
{
  auto volumetry = ResectionVolumetry::New();
  const auto type = Descriptor::RemainingPart;
  const std::vector<std::function<double()>> byType = {
    [&] { return volumetry->GetVolume(type); },
    [&] { return volumetry->GetCorrectedVolume1(type); },
    [&] { return volumetry->GetCorrectedVolume2(type); },
    [&] { return volumetry->GetMaxBodyWeight(type); },
    [&] { return volumetry->GetMaxBodyWeightCorrected1(type); },
    [&] { return volumetry->GetMaxBodyWeightCorrected2(type); },
  };
  // By type, each figure must throw the int 1 without a descriptor; returning a value records a
  // failure.
  for (const auto & figure : byType)
  {
    try
    {
      figure();
      ADD_FAILURE() << "no exception without a descriptor";
    }
    catch (int code)
    {
      EXPECT_EQ(code, 1);
    }
  }
  const std::vector<std::function<double()>> byLabel = {
    [&] { return volumetry->GetVolume(1); },
    [&] { return volumetry->GetCorrectedVolume1(1); },
    [&] { return volumetry->GetCorrectedVolume2(1); },
    [&] { return volumetry->GetMaxBodyWeight(1); },
    [&] { return volumetry->GetMaxBodyWeightCorrected1(1); },
    [&] { return volumetry->GetMaxBodyWeightCorrected2(1); },
  };
  // By label, the refusal is an itk::ExceptionObject instead, and its description must mention the
  // missing descriptor.
  for (const auto & figure : byLabel)
  {
    try
    {
      figure();
      ADD_FAILURE() << "no exception without a descriptor";
    }
    catch (const itk::ExceptionObject & e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("no resection proposal descriptor"), std::string::npos);
    }
  }
  // Figures of a given volume need no descriptor.
  EXPECT_DOUBLE_EQ(volumetry->GetMaxBodyWeight(1000.0), 125.0);
}
/** Volumes no liver has: every figure that depends on them is refused with a
 * message naming the value, never printed as a negative or infinite weight. */
struct ImpossibleVolumes
{
  // The label's description names the case in failure messages.
  const char * description;
  // Each remnant volume becomes a RemainingPart label, numbered from 1.
  std::vector<double> remnantVolumes;
  // The text that must appear in each exception's description.
  const char * messagePart;
};

class VolumetryOfImpossibleVolumes : public testing::TestWithParam<ImpossibleVolumes>
{
};

TEST_P(VolumetryOfImpossibleVolumes, AreRefused)
{
  auto descriptor = Descriptor::New();
  int label = 1;
  // Labels are numbered from 1 in list order, so the -300 ml entry becomes label 2 and the message
  // must name it.
  for (const double volume : GetParam().remnantVolumes)
  {
    descriptor->AddLabelDescriptor(MakeLabel(label++, Descriptor::RemainingPart, volume));
  }
  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(descriptor);
  const auto type = Descriptor::RemainingPart;
  // The last entry asks by label 1. In the negative case label 1 holds a valid 500 ml, yet the
  // expected refusal still names label 2, so a by-label figure must also be refused when another
  // label's volume is impossible.
  const std::vector<std::function<double()>> figures = {
    [&] { return volumetry->GetVolume(type); },
    [&] { return volumetry->GetCorrectedVolume1(type); },
    [&] { return volumetry->GetCorrectedVolume2(type); },
    [&] { return volumetry->GetMaxBodyWeight(type); },
    [&] { return volumetry->GetMaxBodyWeightCorrected1(type); },
    [&] { return volumetry->GetMaxBodyWeightCorrected2(type); },
    [&] { return volumetry->GetMaxBodyWeight(1); },
  };
  for (std::size_t i = 0; i < figures.size(); ++i)
  {
    try
    {
      const double value = figures[i]();
      ADD_FAILURE() << GetParam().description << ": figure " << i << " gave " << value;
    }
    catch (const itk::ExceptionObject & e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(GetParam().messagePart), std::string::npos)
        << GetParam().description << ": " << e.GetDescription();
    }
  }
}

// 1e308 + 1e308 overflows to infinity, beyond the largest double of about 1.8e308, though each
// label alone is finite.
INSTANTIATE_TEST_SUITE_P(
  Descriptors,
  VolumetryOfImpossibleVolumes,
  testing::Values(ImpossibleVolumes{ "a negative volume", { 500.0, -300.0 }, "label 2 (Segment 2) is -300 ml" },
                  ImpossibleVolumes{ "not a number", { std::numeric_limits<double>::quiet_NaN() }, "is nan ml" },
                  ImpossibleVolumes{ "infinite", { std::numeric_limits<double>::infinity() }, "is inf ml" },
                  ImpossibleVolumes{ "a sum beyond a double", { 1e308, 1e308 }, "add up to more than" }));

TEST(ResectionVolumetry, FiguresOfGivenVolumesMustBeFiniteAndNotNegative)
{
  auto volumetry = ResectionVolumetry::New();
  struct Case
  {
    double volume;
    std::function<double(double)> figure;
    const char * messagePart;
  };
  // -1 ml and NaN are refused as given volumes. In the last case, corrected volume 2 is 1e308 *
  // 0.656 + 87.629 = 6.56e307, still finite, but 6.56e307 / 0.008 = 8.2e309 overflows to infinity.
  const Case cases[] = {
    { -1.0, [&](double v) { return volumetry->GetMaxBodyWeight(v); }, "volume of -1 ml" },
    { std::numeric_limits<double>::quiet_NaN(),
      [&](double v) { return volumetry->GetCorrectedVolume1(v); },
      "volume of nan" },
    // 1e308 ml is a double, but 1e308 / 0.008 is not.
    { 1e308, [&](double v) { return volumetry->GetMaxBodyWeight(v); }, "maximal body weight for 1e+308 ml is inf" },
    { 1e308, [&](double v) { return volumetry->GetMaxBodyWeightCorrected2(v); }, "is inf" },
  };
  // Each case must throw; the expected text quotes the value as a stream prints it, such as
  // 1e+308.
  for (const Case & c : cases)
  {
    try
    {
      const double value = c.figure(c.volume);
      ADD_FAILURE() << c.volume << " gave " << value;
    }
    catch (const itk::ExceptionObject & e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.messagePart), std::string::npos) << e.GetDescription();
    }
  }
  // A negative density turns every weight negative.
  volumetry->SetLiverDensity(-1.0);
  EXPECT_THROW(volumetry->GetMaxBodyWeight(1000.0), itk::ExceptionObject);
  // The largest finite figures still pass: 1e305 ml / 0.008 / 1000 = 1.25e304 kg.
  volumetry->SetLiverDensity(1.0);
  EXPECT_DOUBLE_EQ(volumetry->GetMaxBodyWeight(1e305), 1.25e304);
}
} // namespace
} // namespace vemo
