/*
 * Tests the framework log. The warning and exception macros must produce ITK-style texts whose
 * source paths are relative to the project and have no extension. Log records carry level, path,
 * line, function and message. While a LogCapture is alive it switches console output off and
 * replaces the ITK output window, and it restores both afterwards. The framework's ITK and VTK
 * output windows and StandardStreamCapture turn library text into one-line records. RecordSink
 * adds a sink for the lifetime of one test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <regex>

#include <vtkObject.h>
#include <vtkSmartPointer.h>

#include "vemoItkLogOutputWindow.h"
#include "vemoLogCapture.h"
#include "vemoLogger.h"
#include "vemoMacros.h"
#include "vemoStandardStreamCapture.h"
#include "vemoVtkLogOutputWindow.h"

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
    // The macro sits on the next line, so moving either line breaks the expected line number.
    const int line = __LINE__ + 1;
    vemoWarningMacro(<< text);
    return line;
  }

  void
  WarnAtFixedPlace()
  {
    // The source path and line are given explicitly and already lack an extension, so the output
    // does not depend on this file.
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
  // The expected form has a header line "WARNING: In <path>, line <n>", then "Reporter
  // (<address>): <text>", then an empty line. The path has no ".cpp".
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
  // rfind starting at position 0 is a prefix test. Only the prefix is compared because the
  // object's address varies from run to run.
  EXPECT_EQ(capture.Warnings()[0].rfind("WARNING: In Core/IO/vemoVesselTreeFileReader, line 123\nReporter (", 0), 0u);
}

TEST(Logger, WarningSuppressedWhileGlobalDisplayIsOff)
{
  LogCapture capture;
  itk::Object::GlobalWarningDisplayOff();
  Reporter::New()->Warn("hidden");
  // The display flag is process-wide, so it is switched back on at once to keep later tests from
  // losing their warnings.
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
    // Unlike the warning form, the error form has no space between the class name and the opening
    // parenthesis.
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
  ornlog_at(
    Logger::Level::Error, "Core/DataStructures/vemoResectionProposalDescriptorProperty", 77, "GetLabelDescriptor")
    << "label descriptor for label not found";

  const auto records = capture.LogRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Logger::Level::Info);
  EXPECT_EQ(records[0].sourcePath, "Platform/Framework/test/vemoLoggerTest");
  EXPECT_EQ(records[0].line, line);
  // The function recorded is the name of the method that gtest generates for the test body.
  EXPECT_EQ(records[0].function, "TestBody");
  EXPECT_EQ(records[0].message, "HXCoreObjectFactory c'tor 42");
  // Format writes "[level] path:line function: message".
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

/** Collects the records of the framework log while alive, console off. */
class RecordSink
{
public:
  // The console setting is saved here and restored in the destructor, so a test may change it
  // freely. The sink lambda captures this, so a RecordSink must stay where it was constructed.
  RecordSink()
    : m_Console(Logger::GetConsoleOutput())
    , m_Handle(Logger::AddSink([this](const Logger::Record & record) { m_Records.push_back(record); }))
  {
  }
  ~RecordSink()
  {
    Logger::RemoveSink(m_Handle);
    Logger::SetConsoleOutput(m_Console);
  }
  const std::vector<Logger::Record> &
  Records() const
  {
    return m_Records;
  }

private:
  bool m_Console;
  // This is the handle returned by AddSink, which the destructor passes to RemoveSink.
  int m_Handle;
  std::vector<Logger::Record> m_Records;
};

TEST(LibraryLogWindows, ItkAndVtkTextsBecomeOneLineLogRecordsAndNothingIsPrinted)
{
  // The test requires that the framework has installed its own output windows as the ITK and VTK
  // singletons. Otherwise the texts would not become records, and ASSERT ends the test.
  ASSERT_NE(dynamic_cast<ItkLogOutputWindow *>(itk::OutputWindow::GetInstance().GetPointer()), nullptr);
  ASSERT_NE(VtkLogOutputWindow::SafeDownCast(vtkOutputWindow::GetInstance()), nullptr);
  RecordSink sink;
  Logger::SetConsoleOutput(false);
  // Both streams are captured so that anything printed by the library windows or the log shows up
  // in printed.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  itk::OutputWindowDisplayWarningText("WARNING: In x.cxx, line 3\nObject (0x1): careful\n\n");
  itk::OutputWindowDisplayErrorText("ERROR: broken\n");
  vtkGenericWarningMacro("vtk warns");
  auto object = vtkSmartPointer<vtkObject>::New();
  vtkErrorWithObjectMacro(object, "vtk fails");
  const std::string printed = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "");

  const auto & records = sink.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].level, Logger::Level::Warning);
  EXPECT_EQ(records[0].function, "ITK");
  // The multi-line ITK text becomes one line. The inner newline turns into a space and the
  // trailing empty lines are dropped.
  EXPECT_EQ(records[0].message, "WARNING: In x.cxx, line 3 Object (0x1): careful");
  EXPECT_EQ(records[1].level, Logger::Level::Error);
  EXPECT_EQ(records[1].message, "ERROR: broken");
  EXPECT_EQ(records[2].level, Logger::Level::Warning);
  EXPECT_EQ(records[2].function, "VTK");
  // VTK's macros add their own surrounding text, so only the presence of the message is checked.
  EXPECT_NE(records[2].message.find("vtk warns"), std::string::npos) << records[2].message;
  EXPECT_EQ(records[3].level, Logger::Level::Error);
  EXPECT_NE(records[3].message.find("vtk fails"), std::string::npos) << records[3].message;
}

TEST(StandardStreamCapture, WhatLibrariesPrintBecomesLogRecordsAndOwnLinesStillShow)
{
  RecordSink sink;
  Logger::SetConsoleOutput(true);
  // gtest's capture starts before StandardStreamCapture, so it collects what the log itself prints
  // to stderr once the redirected lines are turned into records.
  testing::internal::CaptureStderr();
  {
    StandardStreamCapture capture("test library");
    std::fprintf(stderr, "complaint one\n\n");
    std::printf("said on standard output\n");
    std::cerr << "complaint two" << std::endl;
    ornlog_info << "own line";
  }
  const std::string printed = testing::internal::GetCapturedStderr();

  std::vector<std::string> captured;
  for (const auto & record : sink.Records())
  {
    if (record.function == "test library")
    {
      EXPECT_EQ(record.level, Logger::Level::Warning);
      captured.push_back(record.message);
    }
  }
  // The empty line after "complaint one" gives no record. Text from both stdout and stderr is
  // recorded in the order it was written.
  EXPECT_EQ(captured, (std::vector<std::string>{ "complaint one", "said on standard output", "complaint two" }));
  EXPECT_TRUE(std::regex_search(printed, std::regex("^\\[info\\] .*: own line$", std::regex::multiline))) << printed;
  EXPECT_TRUE(
    std::regex_search(printed, std::regex("^\\[warning\\] .* test library: complaint two$", std::regex::multiline)))
    << printed;
  // A captured line reappears only as a formatted log line, never as the raw text.
  EXPECT_FALSE(std::regex_search(printed, std::regex("^complaint one$", std::regex::multiline))) << printed;
}

struct SourcePathCase
{
  const char * file;
  const char * expected;
};

class SourcePathTest : public ::testing::TestWithParam<SourcePathCase>
{
};

// Examples: an absolute path keeps only the part from Core or Platform on, leading "../" parts go,
// and a dot in a folder name is not taken for an extension.
TEST_P(SourcePathTest, StripsRootAndExtension)
{
  EXPECT_EQ(SourcePath(GetParam().file), GetParam().expected);
}

// The case index names each test, because paths contain characters that gtest does not allow in
// test names.
INSTANTIATE_TEST_SUITE_P(
  Logger,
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
