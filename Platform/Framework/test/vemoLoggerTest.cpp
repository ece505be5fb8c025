#include <gtest/gtest.h>

#include <regex>

#include "vemoLogCapture.h"
#include "vemoLogger.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** A minimal framework object that reports through the warning and error macros. */
class Reporter : public itk::Object
{
public:
  vemoClassMacro(Reporter, itk::Object);
  vemoNewMacro(Self);

  int
  Warn(const std::string & text)
  {
    const int line = __LINE__ + 1;
    vemoWarningMacro(<< text);
    return line;
  }

  void
  WarnAtFixedPlace()
  {
    vemoWarningAtMacro("Core/IO/vemoVesselTreeFileReader", 123, << "Cache regenerated!");
  }

  int
  Fail()
  {
    const int line = __LINE__ + 1;
    vemoExceptionMacro(<< "something is wrong");
    return line;
  }
};

TEST(Logger, WarningHasItkFormWithProjectRelativeSourcePath)
{
  LogCapture capture;
  auto reporter = Reporter::New();
  const int line = reporter->Warn("Tree is empty! Trying to continue...");

  std::ostringstream expected;
  expected << "WARNING: In Platform/Framework/test/vemoLoggerTest, line " << line << "\n"
           << "Reporter (" << reporter.GetPointer() << "): Tree is empty! Trying to continue...\n\n";
  ASSERT_EQ(capture.Warnings().size(), 1u);
  EXPECT_EQ(capture.Warnings()[0], expected.str());
}

TEST(Logger, WarningAtFixedSourcePlace)
{
  LogCapture capture;
  auto reporter = Reporter::New();
  reporter->WarnAtFixedPlace();
  ASSERT_EQ(capture.Warnings().size(), 1u);
  EXPECT_EQ(capture.Warnings()[0].rfind("WARNING: In Core/IO/vemoVesselTreeFileReader, line 123\nReporter (", 0), 0u);
}

TEST(Logger, WarningSuppressedWhileGlobalDisplayIsOff)
{
  LogCapture capture;
  itk::Object::GlobalWarningDisplayOff();
  Reporter::New()->Warn("hidden");
  itk::Object::GlobalWarningDisplayOn();
  EXPECT_TRUE(capture.Warnings().empty());
}

TEST(Logger, ObjectErrorHasItkErrorForm)
{
  auto reporter = Reporter::New();
  try
  {
    reporter->Fail();
    FAIL() << "no exception";
  }
  catch (const itk::ExceptionObject & e)
  {
    std::ostringstream expected;
    expected << "itk::ERROR: Reporter(" << reporter.GetPointer() << "): something is wrong";
    EXPECT_EQ(std::string(e.GetDescription()), expected.str());
    EXPECT_EQ(std::string(e.GetFile()), "Platform/Framework/test/vemoLoggerTest");
    EXPECT_GT(e.GetLine(), 0u);
  }
}

TEST(Logger, RecordsCarryLevelPathLineAndFunction)
{
  LogCapture capture;
  const int line = __LINE__ + 1;
  ornlog_info << "HXCoreObjectFactory c'tor " << 42;
  ornlog_at(Logger::Level::Error, "Core/DataStructures/vemoResectionProposalDescriptorProperty", 77, "GetLabelDescriptor")
    << "label descriptor for label not found";

  const auto records = capture.LogRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Logger::Level::Info);
  EXPECT_EQ(records[0].sourcePath, "Platform/Framework/test/vemoLoggerTest");
  EXPECT_EQ(records[0].line, line);
  EXPECT_EQ(records[0].function, "TestBody");
  EXPECT_EQ(records[0].message, "HXCoreObjectFactory c'tor 42");
  EXPECT_EQ(Logger::Format(records[1]),
            "[error] Core/DataStructures/vemoResectionProposalDescriptorProperty:77 GetLabelDescriptor: "
            "label descriptor for label not found");
  EXPECT_TRUE(capture.HasLog("label descriptor for label not found"));
  EXPECT_FALSE(capture.HasLog("nothing like this"));
}

TEST(Logger, CaptureRestoresConsoleAndOutputWindow)
{
  const bool console = Logger::GetConsoleOutput();
  itk::OutputWindow * before = itk::OutputWindow::GetInstance();
  {
    LogCapture capture;
    EXPECT_FALSE(Logger::GetConsoleOutput());
    EXPECT_NE(itk::OutputWindow::GetInstance(), before);
  }
  EXPECT_EQ(Logger::GetConsoleOutput(), console);
  EXPECT_EQ(itk::OutputWindow::GetInstance(), before);
}

struct SourcePathCase
{
  const char * file;
  const char * expected;
};

class SourcePathTest : public ::testing::TestWithParam<SourcePathCase>
{};

TEST_P(SourcePathTest, StripsRootAndExtension)
{
  EXPECT_EQ(SourcePath(GetParam().file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Logger,
                         SourcePathTest,
                         ::testing::Values(SourcePathCase{ "Core/IO/vemoVesselTreeFileReader.cpp", "Core/IO/vemoVesselTreeFileReader" },
                                           SourcePathCase{ "/home/x/src/Core/IO/vemoA.cpp", "Core/IO/vemoA" },
                                           SourcePathCase{ "/b/Platform/Framework/vemoImage.h", "Platform/Framework/vemoImage" },
                                           SourcePathCase{ "../../Apps/vemohx/vemohx.cpp", "Apps/vemohx/vemohx" },
                                           SourcePathCase{ "a.b/vemoNoExtension", "a.b/vemoNoExtension" },
                                           SourcePathCase{ "", "" }),
                         [](const ::testing::TestParamInfo<SourcePathCase> & info) { return std::to_string(info.index); });
} // namespace
} // namespace vemo
