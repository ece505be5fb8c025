/*
 * Tests the text format of vessels and vessel trees. record and text write with operator<<, parse
 * reads a tree with operator>>, and bitsOf compares floats by their bits. VesselRecord tests fix
 * the exact record layout, bit-exact float round trips, NaN, locale independence, where reading
 * stops, and failed reads. TreeStream tests fix the tree layout, round trips, reader tolerance and
 * the TreeStreamError messages for malformed input. arBase::counter shows that a failed read
 * leaves nothing registered. TreeStreamDepth checks the indent cap and that 100,000-vessel chains
 * are written and read in full.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "vemoVesselTreeTestHelpers.h"

namespace vemo
{
namespace
{
using namespace treetest;

std::string
record(const VesselHandle & v)
{
  std::ostringstream os;
  os << v;
  return os.str();
}

std::string
text(const VesselTreeHandle & tree)
{
  std::ostringstream os;
  os << tree;
  return os.str();
}

VesselTreeHandle
parse(const std::string & s)
{
  std::istringstream is(s);
  VesselTreeHandle tree;
  is >> tree;
  return tree;
}

// Copying the bytes into an integer makes 0 and -0, and any two distinct bit patterns, compare as
// different.
std::uint32_t
bitsOf(float f)
{
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The text the writer puts before every tree body. The expected texts below build on it.
const std::string header = "KORB-ORN 2000 Tree\n{ \n";

TEST(VesselRecord, ExactText)
{
  VesselHandle v(new Vessel(42));
  v->getProperties().setVisible(false);
  v->getProperties().setActive(true);
  v->getProperties().setBloodVesselType(2);
  v->getProperties().setSegment(5);
  v->getProperties().setResectionStatus(3);
  // The record is "Vessel", the id, then visible, active, blood vessel type, segment and resection
  // status. Each list follows as a count and then x y z diameter tag per element: here 2 elements,
  // then 1 reduced one. Floats come out in a short form such as 0.1 and 1e-45.
  v->getElementsList().add({ 1.5f, -2.25f, 1e-45f, 0.1f, 4294967295u });
  v->getElementsList().add({ 0.0f, -0.0f, 100.0f, -3.0f, 7u });
  v->getReducedEelementsList().add({ 1.5f, -2.25f, 1e-45f, 0.1f, 0u });
  EXPECT_EQ(record(v), "Vessel 42 0 1 2 5 3 2 1.5 -2.25 1e-45 0.1 4294967295 0 -0 100 -3 7 1 1.5 -2.25 1e-45 0.1 0");
  EXPECT_EQ(record(VesselHandle(new Vessel(-3))), "Vessel -3 1 0 0 1 1 0 0") << "a new vessel's defaults";
}

TEST(VesselRecord, FloatsRoundTripBitForBit)
{
  std::vector<float> values{ 0.0f,
                             -0.0f,
                             0.1f,
                             1.0f / 3.0f,
                             std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             16777217.0f,
                             -123456.789f };
  // Seed 7 makes the 2000 values the same on every run. NaN is left out here and checked only for
  // staying NaN below.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  while (values.size() < 2000)
  {
    const std::uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (!std::isnan(f))
    {
      values.push_back(f);
    }
  }
  VesselHandle v(new Vessel(std::numeric_limits<int>::min()));
  // Four floats go into each element with the index as tag, so 2000 values make 500 elements.
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4)
  {
    v->getElementsList().add({ values[i], values[i + 1], values[i + 2], values[i + 3], static_cast<std::uint32_t>(i) });
  }
  v->getReducedEelementsList().add({ values[0], values[5], values[9], values[11], 0xFFFFFFFFu });
  std::stringstream stream(record(v));
  VesselHandle back;
  ASSERT_TRUE(stream >> back);
  ASSERT_TRUE(back);
  // Reading must create a new vessel, not hand back the written one.
  EXPECT_NE(back, v);
  ASSERT_EQ(back->getSize(), v->getSize());
  for (int i = 0; i < v->getSize(); ++i)
  {
    const VesselElement a = v->getElement(i);
    const VesselElement b = back->getElement(i);
    ASSERT_EQ(bitsOf(a.x), bitsOf(b.x)) << i;
    ASSERT_EQ(bitsOf(a.y), bitsOf(b.y)) << i;
    ASSERT_EQ(bitsOf(a.z), bitsOf(b.z)) << i;
    ASSERT_EQ(bitsOf(a.diameter), bitsOf(b.diameter)) << i;
    ASSERT_EQ(a.tag, b.tag);
  }
  EXPECT_TRUE(back->hasSameContent(*v));
}

TEST(VesselRecord, NotANumberStaysNotANumber)
{
  VesselHandle v(new Vessel(1));
  // Only NaN-ness is checked, not the sign or payload.
  v->getElementsList().add({ std::nanf(""), -std::nanf(""), 0, 0, 0 });
  std::istringstream is(record(v));
  VesselHandle back;
  ASSERT_TRUE(is >> back);
  EXPECT_TRUE(std::isnan(back->getElement(0).x));
  EXPECT_TRUE(std::isnan(back->getElement(0).y));
}

/** Decimal comma and digit grouping, as in many European locales. */
struct CommaPunct : std::numpunct<char>
{
  char
  do_decimal_point() const override
  {
    return ',';
  }
  char
  do_thousands_sep() const override
  {
    return '.';
  }
  std::string
  do_grouping() const override
  {
    return "\3";
  }
};

TEST(VesselRecord, TextDoesNotDependOnTheLocale)
{
  VesselHandle v(new Vessel(123456));
  v->getElementsList().add({ 1234.5f, -0.125f, 2e10f, 12345678.0f, 1000000u });
  const std::string classic = record(v);
  // Decimal comma, dot grouping, fixed notation and precision 2 on the output stream must all be
  // ignored, giving the same bytes as the classic-locale record.
  const std::locale comma(std::locale::classic(), new CommaPunct);
  std::ostringstream os;
  os.imbue(comma);
  os.precision(2);
  os << std::fixed << v;
  EXPECT_EQ(os.str(), classic);
  std::istringstream is(classic);
  is.imbue(comma);
  VesselHandle back;
  ASSERT_TRUE(is >> back);
  EXPECT_TRUE(back->hasSameContent(*v));
}

TEST(VesselRecord, ReadingStopsRightAfterTheRecord)
{
  // The record reads as id 7, flags 1 0 0 1 1, one element 1 2 3 4 5, and no reduced elements.
  // What follows it, " -", must stay in the stream for the caller.
  std::istringstream is("Vessel 7 1 0 0 1 1 1 1 2 3 4 5 0 -\n<rest");
  VesselHandle v;
  ASSERT_TRUE(is >> v);
  EXPECT_EQ(v->getId(), 7);
  EXPECT_EQ(is.peek(), ' ') << "the space after the record is not consumed";
  char mark;
  is >> mark;
  EXPECT_EQ(mark, '-');
}

TEST(VesselRecord, FailedReadKeepsTheHandle)
{
  VesselHandle v(new Vessel(3));
  const VesselHandle before = v;
  // The count announces 2 elements, but the input ends two fields into the first, so the read
  // fails.
  std::istringstream is("Vessel 7 1 0 0 1 1 2 1 2");
  EXPECT_FALSE(is >> v);
  EXPECT_EQ(v, before);
  std::ostringstream os;
  EXPECT_FALSE(os << VesselHandle()) << "a null vessel cannot be written";
}

// Adds the root and then each child through one preorder iterator. add leaves the iterator on the
// root, so the children come in the given order.
VesselTreeHandle
treeOf(std::initializer_list<VesselHandle> children, VesselHandle root)
{
  VesselTreeHandle tree(new LinkedVesselTree());
  VesselTreeIteratorHandle it(tree->preorderIterator());
  it->add(root);
  for (const VesselHandle & child : children)
  {
    it->add(child);
  }
  return tree;
}

TEST(TreeStream, RootWithTwoLeaves)
{
  VesselHandle r(new Vessel(1)), a(new Vessel(2)), b(new Vessel(5));
  VesselTreeHandle tree = treeOf({ a, b }, r);
  // Each node is written at its indent, followed by a space. A leaf ends with "-". A node with
  // children opens "<" three spaces deeper. Children are separated by "|" and closed by ">" at the
  // same depth, followed by a line holding the node's own indent.
  EXPECT_EQ(text(tree),
            "KORB-ORN 2000 Tree\n{ \n   " + record(r) + " \n      <\n         " + record(a) + " -|\n         " +
              record(b) + " -\n      >\n   \n}\n");
}

TEST(TreeStream, RootAloneAndEmptyTree)
{
  VesselHandle r(new Vessel(1));
  EXPECT_EQ(text(treeOf({}, r)), header + "   " + record(r) + " -\n}\n");
  // An empty tree writes only the header and closing brace. Reading that back is rejected, as the
  // WrittenEmptyTree case shows.
  EXPECT_EQ(text(VesselTreeHandle(new LinkedVesselTree())), "KORB-ORN 2000 Tree\n{ \n}\n");
  std::ostringstream os;
  EXPECT_FALSE(os << VesselTreeHandle()) << "a null tree cannot be written";
}

TEST(TreeStream, SeparatorsBetweenChildrenOnly)
{
  VesselHandle r(new Vessel(1));
  const std::string one = text(treeOf({ VesselHandle(new Vessel(2)) }, r));
  const std::string three =
    text(treeOf({ VesselHandle(new Vessel(2)), VesselHandle(new Vessel(3)), VesselHandle(new Vessel(4)) }, r));
  EXPECT_EQ(std::count(one.begin(), one.end(), '|'), 0);
  // n children give n - 1 separators.
  EXPECT_EQ(std::count(three.begin(), three.end(), '|'), 2);
}

TEST(TreeStream, NestedTreeText)
{
  SmallTree t;
  // After A's child list closes with ">", the "|" before B stands on its own line at B's indent.
  const std::string expected = header + "   " + record(t.R) + " \n      <\n" +            //
                               "         " + record(t.A) + " \n            <\n" +         //
                               "               " + record(t.A1) + " -|\n" +               //
                               "               " + record(t.A2) + " -\n            >\n" + //
                               "         |\n" +                                           //
                               "         " + record(t.B) + " -\n      >\n   \n}\n";
  EXPECT_EQ(text(t.tree), expected);
}

TEST(TreeStream, RoundTripKeepsShapeAndContent)
{
  SmallTree t;
  t.A1->getElementsList().add({ 1.25f, 2.5f, -3.75f, 0.5f, 9u });
  t.B->getProperties().setResectionStatus(4);
  const std::string written = text(t.tree);
  VesselTreeHandle back = parse(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(shapeOf(*back), shapeOf(*t.tree));
  VesselTreeIteratorHandle a(back->preorderIterator()), b(t.tree->preorderIterator());
  while (a->hasNext() && b->hasNext())
  {
    EXPECT_TRUE(a->next()->hasSameContent(*b->next()));
  }
  EXPECT_EQ(text(back), written) << "writing what was read gives the same bytes";
}

TEST(TreeStream, ReaderIgnoresHeaderWordsAndLayout)
{
  const std::string r = record(VesselHandle(new Vessel(1)));
  const std::string a = record(VesselHandle(new Vessel(2)));
  // The three header words are not checked. Brackets and free whitespace stand in for the braces
  // and line layout here, and the tree still parses.
  VesselTreeHandle tree = parse("ABCDEFGHIJKLMNOPQRSTUVW 1999 Baum\t[" + r + "\n<\n\t" + a + " - > ]");
  ASSERT_TRUE(tree);
  EXPECT_EQ(shapeOf(*tree), "R(A)");
}

TEST(TreeStream, ReadingIntoATreeWithARootReadsNothing)
{
  SmallTree t;
  const std::string other = text(treeOf({}, VesselHandle(new Vessel(9))));
  std::istringstream is(other);
  is >> t.tree;
  EXPECT_EQ(is.tellg(), 0);
  EXPECT_EQ(t.tree->count(), 5);
}

TEST(TreeStream, ReadingTwoTreesFromOneStream)
{
  SmallTree t;
  std::stringstream stream;
  // Two trees written back to back read one after the other, so the reader must stop right after
  // the first closing brace.
  stream << t.tree << t.tree;
  VesselTreeHandle first, second;
  stream >> first >> second;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(shapeOf(*second), "R(A(A1 A2) B)");
}

struct MalformedCase
{
  const char * name;
  std::string text;
  const char * message;
};

class TreeStreamMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(TreeStreamMalformed, StopsWithAClearError)
{
  // Comparing the counter's size after the read shows whether any object made during the failed
  // read remained.
  const auto registered = arBase::counter.size();
  std::istringstream is(GetParam().text);
  VesselTreeHandle tree;
  try
  {
    is >> tree;
    ADD_FAILURE() << "accepted";
  }
  catch (const TreeStreamError & e)
  {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("malformed tree stream"), std::string::npos) << e.what();
  }
  // Besides the exception, the stream must be in the fail state and the handle left empty.
  EXPECT_TRUE(is.fail());
  EXPECT_FALSE(tree) << "no partly read tree is handed out";
  EXPECT_EQ(arBase::counter.size(), registered) << "nothing of the partly read tree is left";
}

// A header and a root record up to its five flags. The cases append the element count and whatever
// follows.
const std::string root = "KORB-ORN 2000 Tree\n{ \n   Vessel 1 1 0 0 1 1 ";

// Messages match by substring. Out-of-range numbers must fail their field's check: an id past int,
// a tag of 2^32, or 1e99 as a float. So must a plus sign and text running on into a mark. Tokens
// longer than 64 characters are refused. A count of 2147483647 followed by five values must fail
// as truncated input.
INSTANTIATE_TEST_SUITE_P(
  Inputs,
  TreeStreamMalformed,
  ::testing::Values(
    MalformedCase{ "Empty", "", "the stream ends in the header" },
    MalformedCase{ "HeaderOnly", "KORB-ORN 2000 Tree\n", "before the opening brace" },
    MalformedCase{ "WrittenEmptyTree", "KORB-ORN 2000 Tree\n{ \n}\n", "found \"}\"" },
    MalformedCase{ "OverlongHeaderWord", std::string(100, 'K') + " 2000 Tree { ", "longer than 64" },
    MalformedCase{ "WrongKeyword", header + "Vesel 1 1 0 0 1 1 0 0 -\n}\n", "found \"Vesel\"" },
    MalformedCase{ "TruncatedInElements", root + "2 1 2 3 4 5 6 7", "ends inside a vessel record" },
    MalformedCase{ "TruncatedAfterRecord", root + "0 0", "ends after a node value" },
    MalformedCase{ "UnclosedChildList", root + "0 0 <\n Vessel 2 1 0 0 1 1 0 0 -", "ends inside a child list" },
    MalformedCase{ "MissingClosingBrace", root + "0 0 -", "before the closing brace" },
    MalformedCase{ "BadId", header + "Vessel x 1 0 0 1 1 0 0 -\n}\n", "bad vessel id \"x\"" },
    MalformedCase{ "IdOverflow", header + "Vessel 99999999999 1 0 0 1 1 0 0 -\n}\n", "bad vessel id" },
    MalformedCase{ "PlusSign", header + "Vessel +1 1 0 0 1 1 0 0 -\n}\n", "bad vessel id" },
    MalformedCase{ "BadFlag", header + "Vessel 1 2 0 0 1 1 0 0 -\n}\n", "bad visible flag" },
    MalformedCase{ "BadFloat", root + "1 1.5.3 0 0 1 0 0 -\n}\n", "bad an element x" },
    MalformedCase{ "FloatOutOfRange", root + "1 1e99 0 0 1 0 0 -\n}\n", "bad an element x" },
    MalformedCase{ "FloatWithTrailingMark", root + "1 0 0 0 1 0-\n}\n", "bad an element tag" },
    MalformedCase{ "NegativeCount", root + "-1 0 -\n}\n", "bad element count" },
    MalformedCase{ "HugeCountWithLittleData", root + "2147483647 1 2 3 4 5", "ends inside a vessel record" },
    MalformedCase{ "TagOverflow", root + "1 0 0 0 1 4294967296 0 -\n}\n", "bad an element tag" },
    MalformedCase{ "OverlongNumber", root + std::string(200, '1') + " 0 -\n}\n", "longer than 64" },
    MalformedCase{ "BinaryGarbage",
                   std::string("KORB-ORN 2000 Tree {\0\xff\x01 Vessel", 30),
                   "expected a vessel record" },
    MalformedCase{ "BadChildRecord",
                   root + "0 0 < Vessel 2 1 0 0 1 1 0 0 - | Vessel 3 1 0 0 1 1 zero 0 - > }",
                   "bad element count \"zero\"" }),
  [](const ::testing::TestParamInfo<MalformedCase> & info) { return std::string(info.param.name); });

TEST(TreeStream, StreamThatThrowsOnFailureLeavesNothingBehind)
{
  const auto registered = arBase::counter.size();
  std::istringstream is(root + "0 0 < Vessel 2 1 0 0 1 1 0 0 - | Vessel 3 1 0 0 1 1 0");
  // With exceptions on failbit and badbit, the failure must come out as an exception. The handle
  // must stay empty and nothing of the partial tree may remain registered.
  is.exceptions(std::ios_base::failbit | std::ios_base::badbit);
  VesselTreeHandle tree;
  EXPECT_THROW(is >> tree, std::exception);
  EXPECT_FALSE(tree);
  EXPECT_EQ(arBase::counter.size(), registered);
}

TEST(TreeStream, ErrorNamesThePlace)
{
  // The reported offset is input.size() - 4, just past the bad count token "x", which is followed
  // by " 0 -".
  const std::string input = header + "Vessel 1 1 0 0 1 1 0 0 < Vessel 2 1 0 0 1 1 x 0 -";
  try
  {
    parse(input);
    FAIL();
  }
  catch (const TreeStreamError & e)
  {
    EXPECT_EQ(std::string(e.what()),
              "malformed tree stream (at byte " + std::to_string(input.size() - 4) +
                "): vessel record: bad element count \"x\"");
  }
}

/** Discards what is written and counts it, keeping the first bytes. */
class CountingBuffer : public std::streambuf
{
public:
  // Total of all bytes written.
  long long count = 0;
  // Grows only while shorter than 4096 bytes, by at most 4096 per write.
  std::string start;

protected:
  std::streamsize
  xsputn(const char * s, std::streamsize n) override
  {
    if (start.size() < 4096)
    {
      start.append(s, static_cast<std::size_t>(std::min<std::streamsize>(n, 4096)));
    }
    count += n;
    return n;
  }
  int_type
  overflow(int_type c) override
  {
    if (c != traits_type::eof())
    {
      const char ch = static_cast<char>(c);
      xsputn(&ch, 1);
    }
    // not_eof turns an EOF argument into a success value, so the stream never sees a failed write.
    return traits_type::not_eof(c);
  }
};

constexpr int deepChain = 100000;

/** Indent of the node at nesting level k as the format document gives it:
 * growing by 2 per level from 1 at the root, and no more below level 32. */
long long
documentedIndent(long long k)
{
  // Level 0 gives 1 and level 32 gives 65, as does level 40. The writer multiplies the result by 3
  // to get spaces.
  return 1 + 2 * std::min(k, 32LL);
}

/** The text of makeChain(n) laid out by hand after the format document, with
 * the indent of level k given by indent(k). */
std::string
chainText(int n, long long (*indent)(long long))
{
  const auto spaces = [](long long count) { return std::string(static_cast<std::size_t>(count), ' '); };
  std::string text = header;
  for (int k = 0; k < n; ++k)
  {
    const long long d = indent(k);
    text += spaces(3 * d) + record(VesselHandle(new Vessel(k))) + " ";
    // Every node but the last opens a child list at 3d + 3 spaces. The last one is a leaf and ends
    // with "-".
    text += k + 1 < n ? "\n" + spaces(3 * d + 3) + "<\n" : "-";
  }
  // Closes the n - 1 lists deepest first. Each ">" is followed by a line with its parent's indent.
  for (int k = n - 2; k >= 0; --k)
  {
    const long long d = indent(k);
    text += "\n" + spaces(3 * d + 3) + ">\n" + spaces(3 * d);
  }
  return text + "\n}\n";
}

TEST(TreeStreamDepth, IndentStopsGrowingBelowLevel32)
{
  // Up to level 32 the layout is the uncapped one, byte for byte.
  const auto uncapped = [](long long k) { return 1 + 2 * k; };
  // Both indent rules agree for levels 0 to 32, so a 33-level chain is laid out identically under
  // each.
  EXPECT_EQ(text(makeChain(33)), chainText(33, uncapped));
  EXPECT_EQ(text(makeChain(33)), chainText(33, documentedIndent));
  // Deeper levels keep the indent of level 32.
  const std::string deeper = text(makeChain(45));
  EXPECT_EQ(deeper, chainText(45, documentedIndent));
  EXPECT_NE(deeper, chainText(45, uncapped));
  std::size_t longestIndent = 0;
  std::istringstream lines(deeper);
  for (std::string line; std::getline(lines, line);)
  {
    longestIndent = std::max(
      longestIndent, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
  }
  // The deepest lines are "<" or ">" at 3*65 + 3 = 198 spaces, below a level-32 or deeper node.
  EXPECT_EQ(longestIndent, 3u * 65u + 3u);
  // What was written reads back to the same tree and the same bytes.
  EXPECT_EQ(text(parse(deeper)), deeper);
}

TEST(TreeStreamDepth, WritesADeepChainWithoutRecursion)
{
  VesselTreeHandle chain = makeChain(deepChain);
  // The fixed part is the header's first line (19 bytes), "{ " and its newline (3), and the
  // closing "\n}\n" (3).
  long long expected = 19 + 2 + 1 + 3;
  for (int k = 0; k < deepChain; ++k)
  {
    const long long d = documentedIndent(k);
    const long long recordLength = static_cast<long long>(record(VesselHandle(new Vessel(k))).size());
    // An inner node takes 3d indent, the record, a space and a newline, then 3d + 3 spaces, "<"
    // and a newline. On the way out it takes a newline, 3d + 3 spaces, ">", a newline and 3d
    // spaces. That sums to 12d + record + 13. The leaf adds 3d + record + " -".
    expected += k + 1 < deepChain ? 12 * d + recordLength + 13 : 3 * d + recordLength + 2;
  }
  CountingBuffer buffer;
  std::ostream os(&buffer);
  os << chain;
  EXPECT_TRUE(os.good());
  // Linear in the number of vessels: at most the records and 800 bytes of
  // layout per vessel.
  EXPECT_EQ(buffer.count, expected);
  EXPECT_LT(buffer.count, 800LL * deepChain + 20LL * deepChain);
  const std::string start = header + "   Vessel 0 1 0 0 1 1 0 0 \n      <\n         Vessel 1 ";
  EXPECT_EQ(buffer.start.substr(0, start.size()), start);
}

TEST(TreeStreamDepth, ReadsADeepChainWithoutRecursion)
{
  std::string text = header;
  for (int k = 0; k < deepChain; ++k)
  {
    // Unindented input, so reading must not depend on the layout. Every node but the last opens a
    // child list.
    text += "Vessel " + std::to_string(k) + " 1 0 0 1 1 0 0 " + (k + 1 < deepChain ? "<\n" : "-");
  }
  for (int k = 1; k < deepChain; ++k)
  {
    text += "\n>";
  }
  text += "\n}\n";
  VesselTreeHandle tree = parse(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->count(), deepChain);
  VesselTreeIteratorHandle leaves(tree->leafIterator());
  // The chain's only leaf is the deepest vessel, with id deepChain - 1.
  EXPECT_EQ(leaves->next()->getId(), deepChain - 1);
  // A deep input cut in half fails cleanly.
  EXPECT_THROW(parse(text.substr(0, text.size() / 2)), TreeStreamError);
}
} // namespace
} // namespace vemo
