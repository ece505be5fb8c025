// Hostile NIfTI, NRRD and MetaImage files: each is refused with an error that
// names the file and the fault, before the image library reads data it should
// not or allocates what the file cannot fill.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include <sys/stat.h>

#include "vemoErrorOf.h"
#include "vemoGeometry3D.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoItkImageFileReader.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
// Compresses all of `bytes` into one gzip member at level 9, in a single deflate call.
std::string
Gzip(const std::string & bytes)
{
  // compressBound covers only the zlib wrapper. The extra 32 bytes leave room for the larger gzip
  // header and trailer, so Z_FINISH completes in one call.
  uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 32;
  std::string out(size, '\0');
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // total_out is the member's length, so this cuts the unused tail of the buffer.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Writes the value's bytes in the machine's own byte order at `offset`. The string must already
// reach offset + sizeof(T).
template<typename T>
void
Put(std::string & bytes, std::size_t offset, T value)
{
  std::memcpy(&bytes[offset], &value, sizeof(T));
}

/** A NIfTI-1 file of unsigned char voxels, extents x y z, unit spacing and a
 * quaternion form; `voxelBytes` bytes of voxels follow the header. */
std::string
Nifti(std::int16_t x, std::int16_t y, std::int16_t z, std::size_t voxelBytes)
{
  // 348 header bytes plus a 4-byte extension field. The voxels begin at 352, the offset that is
  // also written at 108.
  std::string bytes(352, '\0');
  // sizeof_hdr, the fixed NIfTI-1 header length.
  Put<std::int32_t>(bytes, 0, 348);
  // dim[0] = 3 axes. The unused axes are 1, so the voxel count is x · y · z.
  const std::int16_t dim[8] = { 3, x, y, z, 1, 1, 1, 1 };
  std::memcpy(&bytes[40], dim, sizeof(dim));
  Put<std::int16_t>(bytes, 70, 2); // unsigned char
  // bitpix: 8 bits for the unsigned char type above.
  Put<std::int16_t>(bytes, 72, 8);
  // pixdim[0] to pixdim[7] are all 1, giving unit spacing along every axis.
  for (int i = 0; i < 8; ++i)
  {
    Put<float>(bytes, 76 + 4 * i, 1.0f);
  }
  // vox_offset, stored as a float as the format has it.
  Put<float>(bytes, 108, 352.0f);
  // qform_code 1: the quaternion fields, all zero here, give the geometry, while sform_code at 254
  // stays 0.
  Put<std::int16_t>(bytes, 252, 1);
  bytes.replace(344, 4, std::string("n+1\0", 4));
  // Every voxel byte is 7, which WellFormedFilesInsideTheFolderStillRead checks for.
  return bytes + std::string(voxelBytes, '\7');
}

// Must equal the 352 that Nifti writes.
constexpr std::size_t NiftiVoxelOffset = 352;

// One hostile file. content builds its bytes only when the case runs, and message is a fragment
// the refusal must contain.
struct HostileCase
{
  const char * what;
  const char * fileName;
  std::function<std::string()> content;
  const char * message;
};

class HostileImageFiles : public TemporaryDirectoryTest
{
protected:
  /** Each case's file lies in the folder "case"; the folder above it holds
   * "outside.raw", 64 bytes that no header in "case" may reach. */
  void
  ExpectRefused(const std::vector<HostileCase> & cases)
  {
    // create_directories does nothing if the test body has already made the folder.
    std::filesystem::create_directories(m_Directory / "case");
    // 64 bytes suit a 4 × 4 × 4 unsigned char header exactly, so a header that reaches this file
    // would read without error. Only the folder rule can refuse it.
    WriteBytes(this->Path("outside.raw"), std::string(64, '\5'));
    for (const HostileCase & c : cases)
    {
      SCOPED_TRACE(c.what);
      const std::string path = (m_Directory / "case" / c.fileName).string();
      WriteBytes(path, c.content());
      // A new reader for each case, so no state from an earlier refusal carries over.
      auto reader = ItkImageFileReader::New();
      reader->SetFileName(path);
      // ErrorOf gives the exception's message, or "(no exception)" when Update succeeds, which
      // then fails both expectations.
      const std::string error = ErrorOf([&] { reader->Update(); });
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      // The message must name the full path of the offending file, not only the fault.
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
  }
  std::string
  CaseFile(const std::string & name) const
  {
    return (m_Directory / "case" / name).string();
  }
};

// 4 × 4 × 4 unsigned char voxels make 64 bytes, the size of data.raw, so the ElementDataFile line
// alone decides each MetaImage case.
const std::string MhdHeader = "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = MET_UCHAR\n";

TEST_F(HostileImageFiles, MetaImageHeadersCannotReachOutsideTheirFolderOrHang)
{
  std::filesystem::create_directories(m_Directory / "case");
  // A valid data file inside the folder, so the list and pattern cases fail for their form and not
  // for a missing file.
  WriteBytes(this->CaseFile("data.raw"), std::string(64, '\1'));
  // The link's target, outside.raw, is written only later by ExpectRefused. The link dangles until
  // then but points to a real file when the reader runs.
  std::filesystem::create_symlink(this->Path("outside.raw"), this->CaseFile("link.raw"));
  // Opening a FIFO for reading blocks until a writer appears. Reading it would hang, so it must be
  // refused as no regular file.
  ASSERT_EQ(mkfifo(this->CaseFile("fifo.raw").c_str(), 0600), 0);
  ExpectRefused({
    { "format string", "pattern.mhd", [] { return MhdHeader + "ElementDataFile = x%s.raw 1 3 1\n"; }, "pattern" },
    { "file list", "list.mhd", [] { return MhdHeader + "ElementDataFile = LIST\ndata.raw\n"; }, "list" },
    { "negative NDims",
      "ndims.mhd",
      [] { return std::string("NDims = -1\nDimSize = 4\nElementType = MET_UCHAR\nElementDataFile = data.raw\n"); },
      "unsupported dimension" },
    { "absolute path outside",
      "absolute.mhd",
      [this] { return MhdHeader + "ElementDataFile = " + this->Path("outside.raw") + "\n"; },
      "outside the header's folder" },
    { "parent folder",
      "parent.mhd",
      [] { return MhdHeader + "ElementDataFile = ../outside.raw\n"; },
      "outside the header's folder" },
    { "device",
      "device.mhd",
      [] { return MhdHeader + "ElementDataFile = /dev/zero\n"; },
      "outside the header's folder" },
    { "link leading outside",
      "link.mhd",
      [] { return MhdHeader + "ElementDataFile = link.raw\n"; },
      "outside the header's folder" },
    { "FIFO", "fifo.mhd", [] { return MhdHeader + "ElementDataFile = fifo.raw\n"; }, "no regular file" },
    { "missing data file", "missing.mhd", [] { return MhdHeader + "ElementDataFile = none.raw\n"; }, "does not exist" },
    { "fewer extents than NDims",
      "count.mhd",
      [] { return std::string("NDims = 3\nDimSize = 4 4\nElementType = MET_UCHAR\nElementDataFile = data.raw\n"); },
      "2 DimSize values for NDims 3" },
  });
}

TEST_F(HostileImageFiles, NrrdHeadersCannotReachOutsideTheirFolder)
{
  // 4 × 4 × 4 raw unsigned char voxels, the same 64 bytes that outside.raw holds.
  const std::string header = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 4 4\nencoding: raw\n";
  ExpectRefused({
    { "parent folder",
      "parent.nrrd",
      [&] { return header + "data file: ../outside.raw\n"; },
      "outside the header's folder" },
    { "absolute path",
      "absolute.nhdr",
      [&] { return header + "data file: /etc/passwd\n"; },
      "outside the header's folder" },
    { "device", "device.nrrd", [&] { return header + "data file: /dev/zero\n"; }, "outside the header's folder" },
    { "file list", "list.nrrd", [&] { return header + "data file: LIST\n../outside.raw\n"; }, "list or a pattern" },
    { "file pattern",
      "pattern.nhdr",
      [&] { return header + "data file: ../outside%d.raw 1 3 1\n"; },
      "list or a pattern" },
  });
}

TEST_F(HostileImageFiles, VoxelDataMustHoldEveryVoxelTheHeaderClaims)
{
  // 20 × 20 × 20 unsigned char voxels make 8000 bytes, and every "half" case holds 4000.
  const std::size_t full = 20 * 20 * 20;
  std::filesystem::create_directories(m_Directory / "case");
  // The data file for the MetaImage case with half the bytes.
  WriteBytes(this->CaseFile("half.raw"), std::string(full / 2, '\1'));
  const std::string mhd = "ObjectType = Image\nNDims = 3\nDimSize = 20 20 20\nElementType = MET_UCHAR\n";
  const std::string nrrd = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 20 20 20\n";
  // The 1024 × 1024 × 512 header claims 536870912 bytes while giving none. It must be refused from
  // the header, before that much is allocated.
  ExpectRefused({
    { "NIfTI with half the voxels", "half.nii", [&] { return Nifti(20, 20, 20, full / 2); }, "cut short" },
    { "NIfTI without voxels", "none.nii", [&] { return Nifti(20, 20, 20, 0); }, "holds 0 of 8000 bytes" },
    { "gzip NIfTI with half the voxels",
      "half.nii.gz",
      [&] { return Gzip(Nifti(20, 20, 20, full / 2)); },
      "cut short" },
    { "gzip NIfTI header claiming 512 MiB",
      "bomb.nii.gz",
      [] { return Gzip(Nifti(1024, 1024, 512, 0)); },
      "holds 0 of 536870912 bytes" },
    { "gzip NIfTI cut inside the stream",
      "cut.nii.gz",
      [&]
      {
        std::string nifti = Nifti(20, 20, 20, full);
        unsigned int state = 12345; // voxels that do not compress, so that half the stream holds the header
        for (std::size_t i = NiftiVoxelOffset; i < nifti.size(); ++i)
        {
          state = state * 1103515245u + 12345u;
          // Each voxel byte takes the top 8 bits of the state.
          nifti[i] = static_cast<char>(state >> 24);
        }
        const std::string whole = Gzip(nifti);
        // Half of the compressed stream: the whole header and part of the voxels, ending
        // mid-stream with no trailer.
        return whole.substr(0, whole.size() / 2);
      },
      "cut short" },
    { "NRRD with half the voxels",
      "half.nrrd",
      [&] { return nrrd + "encoding: raw\n\n" + std::string(full / 2, '\1'); },
      "holds 4000 of 8000 bytes" },
    { "gzip NRRD with half the voxels",
      "half-gz.nrrd",
      [&] { return nrrd + "encoding: gzip\n\n" + Gzip(std::string(full / 2, '\1')); },
      "cut short" },
    { "gzip NRRD with a wrong checksum",
      "checksum.nrrd",
      [&]
      {
        std::string data = Gzip(std::string(full, '\1'));
        // The gzip trailer's last 8 bytes are the CRC-32 and then the length, so size - 6 is the
        // third of the four CRC bytes.
        data[data.size() - 6] ^= 0x55; // inside the CRC-32 of the gzip trailer
        return nrrd + "encoding: gzip\n\n" + data;
      },
      "damaged" },
    { "MetaImage with half the voxels",
      "half.mhd",
      [&] { return mhd + "ElementDataFile = half.raw\n"; },
      "the data file" },
    { "compressed MetaImage with half the voxels",
      "half.mha",
      [&] { return mhd + "CompressedData = True\nElementDataFile = LOCAL\n" + Gzip(std::string(full / 2, '\1')); },
      "cut short" },
  });
}

TEST_F(HostileImageFiles, SizesBeyondTheLimitAreRefusedBeforeAllocating)
{
  // Each header claims 4 GiB of unsigned char voxels in a file of a few bytes.
  ASSERT_LT(ImageFileHeaderCheck::MaxVoxelBytes, std::uint64_t{ 4 } << 30);
  // 2048 × 2048 × 1024 = 4294967296 bytes, which is 4 GiB. That is above MaxVoxelBytes, as the
  // assertion before makes sure, so the refusal comes from the limit and not from missing data.
  ExpectRefused({
    { "gzip NIfTI", "huge.nii.gz", [] { return Gzip(Nifti(2048, 2048, 1024, 0)); }, "more than the limit" },
    { "NRRD",
      "huge.nrrd",
      []
      {
        // 65536 zeros compress to a small payload, far short of the claimed size.
        return std::string("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2048 2048 1024\nencoding: gzip\n\n") +
               Gzip(std::string(65536, '\0'));
      },
      "more than the limit" },
    { "MetaImage",
      "huge.mha",
      [] {
        // ElementDataFile = LOCAL with nothing after the header.
        return std::string("NDims = 3\nDimSize = 2048 2048 1024\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n");
      },
      "more than the limit" },
  });
}

TEST_F(HostileImageFiles, NonFiniteOrZeroGeometryIsRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A valid 4 × 4 × 4 NIfTI with one float field overwritten, so each case has a single fault.
  auto nifti = [](std::size_t offset, float value)
  {
    std::string bytes = Nifti(4, 4, 4, 64);
    Put<float>(bytes, offset, value);
    return bytes;
  };
  const std::string mhd = "NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n";
  const std::string nrrd = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n";
  // The 8 bytes that the 2 × 2 × 2 MetaImage and NRRD headers need, so only the geometry can fail.
  const std::string voxels(8, '\1');
  // NIfTI offsets: 256 is quatern_b, 268 qoffset_x, 80 and 84 pixdim[1] and pixdim[2], and 300 the
  // second entry of srow_y. 1e39 is beyond the float range, so the cast gives infinity. The affine
  // is checked even though sform_code stays 0. 1e309 is beyond the double range. A spacing of
  // 1e308 is finite but puts the far corner past the coordinate limit.
  ExpectRefused({
    { "NIfTI NaN quaternion", "quaternion.nii", [&] { return nifti(256, nan); }, "quaternion" },
    { "NIfTI origin 1e39", "origin.nii", [&] { return nifti(268, static_cast<float>(1e39)); }, "origin" },
    { "NIfTI zero spacing", "zero.nii", [&] { return nifti(80, 0.0f); }, "spacing 0 is zero" },
    { "NIfTI NaN spacing", "nan.nii", [&] { return nifti(84, nan); }, "spacing" },
    { "NIfTI NaN affine", "affine.nii", [&] { return nifti(300, nan); }, "affine" },
    { "MetaImage zero spacing",
      "zero.mha",
      [&] { return mhd + "ElementSpacing = 1 0 1\nElementDataFile = LOCAL\n" + voxels; },
      "spacing \"0\"" },
    { "MetaImage NaN spacing",
      "nan.mha",
      [&] { return mhd + "ElementSpacing = 1 1 nan\nElementDataFile = LOCAL\n" + voxels; },
      "spacing \"nan\"" },
    { "MetaImage origin beyond doubles",
      "origin.mha",
      [&] { return mhd + "Offset = 0 1e309 0\nElementDataFile = LOCAL\n" + voxels; },
      "offset holds a number that is not finite" },
    { "MetaImage far corner beyond doubles",
      "reach.mha",
      [&] { return mhd + "ElementSpacing = 1e308 1 1\nElementDataFile = LOCAL\n" + voxels; },
      "beyond the range of coordinates" },
    { "NRRD NaN spacing", "nan.nrrd", [&] { return nrrd + "spacings: 1 nan 1\n\n" + voxels; }, "spacing \"nan\"" },
    { "NRRD zero spacing", "zero.nrrd", [&] { return nrrd + "spacings: 0 1 1\n\n" + voxels; }, "spacing \"0\"" },
    { "NRRD zero direction",
      "direction.nrrd",
      [&] { return nrrd + "space: RAS\nspace directions: (0,0,0) (0,1,0) (0,0,1)\n\n" + voxels; },
      "space direction \"(0,0,0)\"" },
    { "NRRD infinite origin",
      "origin.nrrd",
      [&]
      { return nrrd + "space: RAS\nspace directions: (1,0,0) (0,1,0) (0,0,1)\nspace origin: (0,inf,0)\n\n" + voxels; },
      "space origin" },
  });
}

TEST_F(HostileImageFiles, GeometryBeyondFloatsIsRefused)
{
  // Finite numbers that a float cannot hold, or that the NIfTI library's
  // float arithmetic overflows on (2e38 made it loop for ever), and volumes
  // whose far corner lies beyond 1e35 mm.
  auto nifti = [](std::size_t offset, float value, short sform)
  {
    std::string bytes = Nifti(4, 4, 4, 64);
    Put<std::int16_t>(bytes, 254, sform);
    // 280, 300 and 320 are the diagonal entries of srow_x, srow_y and srow_z.
    Put<float>(bytes, 280, 1.0f); // srow_x, srow_y, srow_z: unit axes
    Put<float>(bytes, 300, 1.0f);
    Put<float>(bytes, 320, 1.0f);
    // Written last, so it may overwrite one of the unit entries above. 292 is srow_x[3], the
    // affine's x origin.
    Put<float>(bytes, offset, value);
    return bytes;
  };
  const std::string mhd = "NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n";
  // A space is given so that space directions and a space origin are accepted.
  const std::string nrrd = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: raw\nspace: LPS\n";
  const std::string voxels(8, '\1');
  // Unit axes, for the cases that change only the origin.
  const std::string axes = "space directions: (1,0,0) (0,1,0) (0,0,1)\n";
  // 2e38 is below the float maximum, so those NIfTI values stay finite and must still be refused.
  // For reach.nrrd the message's z = -3e34 + 2 × (-4e34) = -1.1e35, beyond 1e35 in magnitude.
  ExpectRefused({
    { "NRRD origin 1e39",
      "origin.nrrd",
      [&] { return nrrd + axes + "space origin: (1e39,0,0)\n\n" + voxels; },
      "space origin \"(1e39,0,0)\" lies beyond the range of coordinates" },
    { "NRRD spacing 1e39",
      "spacing.nrrd",
      [&] { return nrrd + "space directions: (1e39,0,0) (0,1,0) (0,0,1)\nspace origin: (0,0,0)\n\n" + voxels; },
      "space directions \"(1e39,0,0)\" lies beyond" },
    { "NRRD direction with 1e39",
      "direction.nrrd",
      [&] { return nrrd + "space directions: (1,1e39,0) (0,1,0) (0,0,1)\nspace origin: (0,0,0)\n\n" + voxels; },
      "space directions \"(1,1e39,0)\" lies beyond" },
    { "NRRD spacings 1e39",
      "spacings.nrrd",
      [&]
      { return "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2 2\nencoding: raw\nspacings: 1 1e39 1\n\n" + voxels; },
      "spacing \"1e39\" lies beyond" },
    { "NRRD far corner beyond the limit",
      "reach.nrrd",
      [&] { return nrrd + "space directions: (0,0,-4e34) (0,1,0) (1,0,0)\nspace origin: (0,0,-3e34)\n\n" + voxels; },
      "the volume reaches z = -1.1e+35" },
    { "MetaImage offset 1e39",
      "offset.mha",
      [&] { return mhd + "Offset = 0 0 1e39\nElementDataFile = LOCAL\n" + voxels; },
      "the offset \"1e39\" lies beyond" },
    { "MetaImage direction 1e39",
      "matrix.mha",
      [&] { return mhd + "TransformMatrix = 1 0 0 0 1 1e39 0 0 1\nElementDataFile = LOCAL\n" + voxels; },
      "the transformmatrix \"1e39\" lies beyond" },
    { "NIfTI quaternion origin 2e38",
      "qoffset.nii",
      [&] { return nifti(268, 2e38f, 0); },
      "the NIfTI origin holds 2e+38" },
    { "NIfTI affine origin 2e38", "srow.nii", [&] { return nifti(292, 2e38f, 1); }, "the NIfTI affine holds 2e+38" },
    { "NIfTI spacing 2e38", "pixdim.nii", [&] { return nifti(84, 2e38f, 0); }, "the NIfTI spacing holds 2e+38" },
  });
}

TEST_F(HostileImageFiles, GeometryNearTheLimitStillReads)
{
  // 9e34 + 1 voxel of 5e33 mm along x stays within 1e35 mm.
  const std::string path = this->Path("near.nrrd");
  // Two voxels, bytes 1 and 2, follow the blank line that ends the header.
  WriteBytes(path,
             "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 1 1\nencoding: raw\nspace: LPS\n"
             "space directions: (5e33,0,0) (0,1,0) (0,0,1)\nspace origin: (9e34,-7,0)\n\n\1\2");
  auto reader = ItkImageFileReader::New();
  reader->SetFileName(path);
  // ASSERT, so GetOutput is not used after a failed read.
  ASSERT_NO_THROW(reader->Update());
  const Geometry3D * geometry = reader->GetOutput()->GetGeometry(0);
  // Origin and spacing come back as written, not clamped.
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[0], 9e34);
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[1], -7.0);
  EXPECT_DOUBLE_EQ(geometry->GetSpacing()[0], 5e33);
}

TEST_F(HostileImageFiles, WellFormedFilesInsideTheFolderStillRead)
{
  std::filesystem::create_directories(m_Directory / "case" / "data");
  WriteBytes(this->CaseFile("data/voxels.raw"), std::string(64, '\3'));
  const std::string mhdInSubfolder = this->CaseFile("sub.mhd");
  // A relative path into a subfolder stays inside the header's folder and is read.
  WriteBytes(mhdInSubfolder, MhdHeader + "ElementSpacing = 0.5 0.5 2\nElementDataFile = data/voxels.raw\n");
  const std::string nifti = this->CaseFile("whole.nii.gz");
  WriteBytes(nifti, Gzip(Nifti(4, 4, 4, 64)));
  const std::string nrrd = this->CaseFile("negative.nrrd");
  // A negative NRRD spacing is accepted, not treated as a fault.
  WriteBytes(nrrd,
             "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 4 4 4\nspacings: -1 1 1\nencoding: gzip\n\n" +
               Gzip(std::string(64, '\3')));
  const std::string zeroOffset = this->CaseFile("zero-offset.nii");
  std::string bytes = Nifti(4, 4, 4, 64);
  Put<float>(bytes, 108, 0.0f); // voxels right after the header, as the NIfTI library reads it
  WriteBytes(zeroOffset, bytes);
  // Each of the four files holds 64 one-byte voxels.
  for (const std::string & path : { mhdInSubfolder, nifti, nrrd, zeroOffset })
  {
    SCOPED_TRACE(path);
    auto reader = ItkImageFileReader::New();
    reader->SetFileName(path);
    // Comparing with "(no exception)" prints any error message as the failure.
    ASSERT_EQ(ErrorOf([&] { reader->Update(); }), "(no exception)");
    const Image * image = reader->GetOutput();
    ASSERT_EQ(image->GetSizeInBytes(), 64u);
    // Nifti fills its voxels with 7, while the MetaImage data file and the gzip NRRD payload hold
    // 3.
    EXPECT_EQ(static_cast<const unsigned char *>(image->GetData())[63], path == nifti || path == zeroOffset ? 7 : 3);
  }
}
} // namespace
} // namespace vemo
