#!/usr/bin/python3
"""Writes DICOM test fixtures with other software than the reader under test,
and the values an independent decoder gives for them.

pydicom writes small CT series (uncompressed, and big endian); GDCM's gdcmconv
re-encodes them with each codec and gdcmtar turns one into an enhanced
multi-frame CT. The expected voxels of each variant come from dcmtk's
decoders (dcmdjpeg, dcmdjpls, dcmdrle) read back by pydicom, or from pydicom
itself where it decodes (uncompressed, big endian, deflate); JPEG 2000, which
neither decodes here, is checked against the values written (exactly when
lossless, within a tolerance when lossy).

Usage: make-dicom-fixtures.py OUT_FOLDER
Writes OUT_FOLDER/<variant>/*.dcm and, per variant, OUT_FOLDER/<variant>.expected:
  line 1: "size X Y Z"
  line 2: "origin x y z"; line 3: "spacing sx sy sz"
  lines 4-6: "axis i ax ay az" (unit direction of index axis i)
  line 7: "tolerance T" (largest difference allowed per voxel)
  line 8: "decoder NAME"
then one line of X*Y*Z values (rescaled, x fastest, slices in position order).
Needs Debian's python3-pydicom, python3-numpy, libgdcm-tools and dcmtk."""
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import apply_modality_lut
from pydicom.uid import ExplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid

# pydicom warns about the unusual values written on purpose.
warnings.filterwarnings("ignore", category=UserWarning)
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
study, frame_of_reference = generate_uid(), generate_uid()
NX, NY, NZ = 64, 48, 5
# Rotated about the patient's z axis, so that rows and columns are no
# coordinate axes.
c, s = np.cos(0.3), np.sin(0.3)
ROW = np.array([c, s, 0.0])
COLUMN = np.array([-s, c, 0.0])
NORMAL = np.cross(ROW, COLUMN)
ORIGIN = np.array([-20.5, 10.25, 30.0])
SPACING = (0.7, 0.9, 2.5)


def stored_values(kind):
    """Stored values [z][y][x] of a series kind: smooth ramps with a little
    texture, in the range of the kind's bits."""
    z, y, x = np.mgrid[0:NZ, 0:NY, 0:NX]
    texture = ((x * 7 + y * 13 + z * 5) % 17) * 3
    if kind == "int16":
        return (40 * x - 30 * y + 300 * z + texture - 1000).astype(np.int16)
    if kind == "uint12":
        return (30 * x + 15 * y + 100 * z + texture).astype(np.uint16)
    return (3 * x + 2 * y + 10 * z + texture // 3).astype(np.uint8)


def write_series(folder, kind, syntax=ExplicitVRLittleEndian):
    """One file per slice; file names run against the slice order."""
    values = stored_values(kind)
    bits = {"int16": (16, 16, 1), "uint12": (16, 12, 0), "uint8": (8, 8, 0)}[kind]
    slope, intercept = {"int16": (2, -1000), "uint12": (1, -1024), "uint8": (1, 0)}[kind]
    return write_stored(folder, values, bits, slope, intercept, syntax)


def write_stored(folder, values, bits, slope, intercept, syntax=ExplicitVRLittleEndian, high_bit=None):
    """Stored values [z][y][x] of the numpy type to store, with (Bits
    Allocated, Bits Stored, Pixel Representation), the rescale and the High
    Bit (by default Bits Stored - 1); gives the rescaled values written."""
    os.makedirs(folder, exist_ok=True)
    series = generate_uid()
    for k in range(NZ):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = syntax
        ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.is_little_endian = syntax != ExplicitVRBigEndian
        ds.is_implicit_VR = False
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.PatientName = "Fixture^Ct"
        ds.PatientID = "FX1"
        ds.Modality = "CT"
        ds.StudyInstanceUID = study
        ds.SeriesInstanceUID = series
        ds.FrameOfReferenceUID = frame_of_reference
        ds.InstanceNumber = k + 1
        ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
        position = ORIGIN + k * SPACING[2] * NORMAL
        ds.ImagePositionPatient = [float(f"{v:.6f}") for v in position]
        ds.ImageOrientationPatient = [float(f"{v:.8f}") for v in (*ROW, *COLUMN)]
        ds.PixelSpacing = [SPACING[1], SPACING[0]]  # row spacing (between rows), column spacing
        ds.SliceThickness = SPACING[2]
        ds.SpacingBetweenSlices = SPACING[2]
        ds.Rows, ds.Columns = NY, NX
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated, ds.BitsStored, ds.PixelRepresentation = bits
        ds.HighBit = ds.BitsStored - 1 if high_bit is None else high_bit
        ds.RescaleIntercept = intercept
        ds.RescaleSlope = slope
        dtype = values.dtype.newbyteorder(">" if syntax == ExplicitVRBigEndian else "<")
        ds.PixelData = values[k].astype(dtype).tobytes()
        ds.save_as(os.path.join(folder, f"slice{NZ - 1 - k}.dcm"), write_like_original=False)
    return values.astype(np.float64) * slope + intercept


def decoded_by_pydicom(folder):
    """The rescaled voxels of a folder's slices as pydicom decodes them, in position order."""
    slices = [pydicom.dcmread(os.path.join(folder, name)) for name in os.listdir(folder)]
    slices.sort(key=lambda ds: float(np.dot(np.array(ds.ImagePositionPatient, dtype=float), NORMAL)))
    return np.stack([ds.pixel_array.astype(np.float64) * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
                     for ds in slices])


def decoded_by_dcmtk(folder, tool):
    """Each file decompressed by a dcmtk tool, then read raw by pydicom."""
    with tempfile.TemporaryDirectory() as plain:
        for name in os.listdir(folder):
            subprocess.run([tool, os.path.join(folder, name), os.path.join(plain, name)], check=True)
        return decoded_by_pydicom(plain)


def write_expected(name, voxels, tolerance, decoder, origin=ORIGIN, axes=(ROW, COLUMN, NORMAL), spacing=SPACING):
    """voxels [z][y][x]."""
    nz, ny, nx = voxels.shape
    with open(os.path.join(out, name + ".expected"), "w") as f:
        f.write(f"size {nx} {ny} {nz}\n")
        f.write("origin " + " ".join(repr(float(v)) for v in origin) + "\n")
        f.write("spacing " + " ".join(repr(float(v)) for v in spacing) + "\n")
        for i, axis in enumerate(axes):
            f.write(f"axis {i} " + " ".join(repr(float(v)) for v in axis) + "\n")
        f.write(f"tolerance {tolerance}\n")
        f.write(f"decoder {decoder}\n")
        f.write(" ".join(repr(float(v)) for v in voxels.ravel()) + "\n")


def convert(source, target, command):
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(source):
        # gdcmconv warns about lossy syntaxes on standard output.
        subprocess.run([*command, os.path.join(source, name), os.path.join(target, name)], check=True,
                       stdout=subprocess.DEVNULL)


bases = {kind: os.path.join(out, f"base-{kind}") for kind in ("int16", "uint12", "uint8")}
written = {kind: write_series(folder, kind) for kind, folder in bases.items()}
write_expected("base-int16", decoded_by_pydicom(bases["int16"]), 0, "pydicom")
write_expected("base-uint12", decoded_by_pydicom(bases["uint12"]), 0, "pydicom")
write_expected("base-uint8", decoded_by_pydicom(bases["uint8"]), 0, "pydicom")

write_series(os.path.join(out, "big-endian"), "int16", ExplicitVRBigEndian)
write_expected("big-endian", decoded_by_pydicom(os.path.join(out, "big-endian")), 0, "pydicom")

# (variant, base, encoder command, independent decoder, exact: lossless)
# gdcmconv -J -Y writes 12-bit data as 16-bit lossy JPEG, which no
# independent decoder here reads (and which GDCM decodes with values just
# below 0 wrapped to 4095); dcmtk's dcmcjpeg writes standard 12-bit JPEG
# extended.
variants = [
    ("implicit", "int16", ["gdcmconv", "-M"], "pydicom", True),
    ("deflate", "int16", ["gdcmconv", "-d"], "pydicom", True),
    ("jpeg-lossless", "int16", ["gdcmconv", "-J"], "dcmdjpeg", True),
    ("jpeg-extended", "uint12", ["dcmcjpeg", "+ee"], "dcmdjpeg", False),
    ("jpeg-baseline", "uint8", ["gdcmconv", "-J", "-Y"], "dcmdjpeg", False),
    ("jpeg-ls", "int16", ["gdcmconv", "-L"], "dcmdjpls", True),
    ("jpeg-ls-near", "int16", ["gdcmconv", "-L", "-Y", "-e", "2"], "dcmdjpls", False),
    ("j2k", "int16", ["gdcmconv", "-K"], "written", True),
    ("j2k-lossy", "int16", ["gdcmconv", "-K", "-Y", "-r", "10"], "written", False),
    ("rle", "int16", ["gdcmconv", "-R"], "dcmdrle", True),
]
for name, kind, command, decoder, exact in variants:
    folder = os.path.join(out, name)
    convert(bases[kind], folder, command)
    if decoder == "pydicom":
        expected = decoded_by_pydicom(folder)
    elif decoder == "written":
        expected = written[kind]
    else:
        expected = decoded_by_dcmtk(folder, decoder)
    if decoder != "written":
        # The decoder's values agree with what was written where the codec is lossless.
        difference = np.abs(expected - written[kind]).max()
        assert not exact or difference == 0, (name, difference)
        if name == "jpeg-ls-near":
            # Near-lossless JPEG-LS keeps every stored value within its allowed error (2, times the slope 2).
            assert difference <= 4, (name, difference)
    # Lossy codecs checked against the written values: within 1 % of their range.
    tolerance = 0
    if decoder == "written" and not exact:
        tolerance = 0.01 * (written[kind].max() - written[kind].min())
    write_expected(name, expected, tolerance, decoder)

# The voxel type of rescaled integers: stored words as scanners write them
# (all 16 bits marked as stored, values far below their limits) and words
# whose values do need a wider type, in one slice only. Expected: pydicom's
# own rescaled array.
def rescaled_by_pydicom(folder):
    slices = [pydicom.dcmread(os.path.join(folder, name)) for name in os.listdir(folder)]
    slices.sort(key=lambda ds: float(np.dot(np.array(ds.ImagePositionPatient, dtype=float), NORMAL)))
    return np.stack([apply_modality_lut(ds.pixel_array, ds).astype(np.float64) for ds in slices])


def ramp(low, high, dtype, peak=None):
    """Values from low to high over the series; `peak` once, in the last slice."""
    z, y, x = np.mgrid[0:NZ, 0:NY, 0:NX]
    values = low + (x * 31 + y * 17 + z * 7) * (high - low) // (31 * (NX - 1) + 17 * (NY - 1) + 7 * (NZ - 1))
    if peak is not None:
        values[NZ - 1, NY // 2, NX // 2] = peak
    return values.astype(dtype)


voxel_types = [
    # (variant, stored values, (Bits Allocated, Bits Stored, Pixel Representation), slope, intercept)
    ("type-uint16-ct", ramp(0, 4095, np.uint16), (16, 16, 0), 1, -1024),
    ("type-int16-ct", ramp(-2000, 3000, np.int16), (16, 16, 1), 1, -1024),
    ("type-uint12-ct", ramp(0, 4095, np.uint16), (16, 12, 0), 1, -1024),
    ("type-uint16-plain", ramp(0, 60000, np.uint16), (16, 16, 0), 1, 0),
    ("type-uint16-wide", ramp(0, 4095, np.uint16, 60000), (16, 16, 0), 1, -1024),
    ("type-int16-slope2-wide", ramp(-20000, 20000, np.int16), (16, 16, 1), 2, -1000),
    ("type-uint16-positive", ramp(0, 4000, np.uint16), (16, 16, 0), 1, 1000),
    ("type-uint16-positive-wide", ramp(0, 4000, np.uint16, 65000), (16, 16, 0), 1, 1000),
    ("type-int16-negative-slope", ramp(-100, 3000, np.int16), (16, 16, 1), -1, 0),
    ("type-uint8-ct", ramp(0, 255, np.uint8), (8, 8, 0), 1, -1024),
    ("type-fraction", ramp(0, 4095, np.uint16), (16, 16, 0), 0.5, -1024),
]
for name, values, bits, slope, intercept in voxel_types:
    folder = os.path.join(out, name)
    written_values = write_stored(folder, values, bits, slope, intercept)
    expected = rescaled_by_pydicom(folder)
    assert np.array_equal(expected, written_values), name
    write_expected(name, expected, 0, "pydicom")
    if name in ("type-uint16-ct", "type-uint16-wide"):
        # The same through the DICOM library's JPEG 2000 decoder (lossless).
        convert(folder, folder + "-j2k", ["gdcmconv", "-K"])
        write_expected(name + "-j2k", expected, 0, "pydicom")

# Words that hold more than their stored bits: 12 bits with other bits set
# above them (as overlays once were), and signed 12 bits stored at bits 2 to
# 13 with both sides set. Expected: the stored bits, their sign extended,
# rescaled here.
z, y, x = np.mgrid[0:NZ, 0:NY, 0:NX]
junk = (x * 5 + y * 3 + z) % 4
unsigned12 = ramp(0, 4095, np.int64)
signed12 = ramp(-2000, 2000, np.int64)
for name, words, bits, slope, intercept, high_bit, values in [
        ("type-uint12-overlay", unsigned12 | ((junk + 1) << 12), (16, 12, 0), 1, -1024, 11, unsigned12),
        ("type-uint12-overlay-fraction", unsigned12 | ((junk + 1) << 12), (16, 12, 0), 0.25, -1024, 11, unsigned12),
        ("type-int12-high13", ((signed12 & 0xFFF) << 2) | junk | (junk << 14), (16, 12, 1), 1, -1000, 13, signed12)]:
    write_stored(os.path.join(out, name), words.astype(np.uint16), bits, slope, intercept, high_bit=high_bit)
    write_expected(name, values.astype(np.float64) * slope + intercept, 0, "written")

# One enhanced multi-frame CT of the int16 series, as gdcmtar writes it
# (it places the frames 1 mm apart, whatever the slices' spacing: the
# expected geometry is what the file says, read by pydicom).
enhanced_folder = os.path.join(out, "enhanced")
os.makedirs(enhanced_folder, exist_ok=True)
with tempfile.TemporaryDirectory() as work:
    subprocess.run(["gdcmtar", "--enhance", "-i", bases["int16"], "-o", work], check=True,
                   stdout=subprocess.DEVNULL)
    for folder, _, files in os.walk(work):
        if "new.dcm" in files:
            shutil.move(os.path.join(folder, "new.dcm"), os.path.join(enhanced_folder, "enhanced.dcm"))


def frame_positions(ds):
    return [np.array(item.PlanePositionSequence[0].ImagePositionPatient, dtype=float)
            for item in ds.PerFrameFunctionalGroupsSequence]


def write_enhanced_expected(name, ds, voxels):
    shared = ds.SharedFunctionalGroupsSequence[0]
    orientation = np.array(shared.PlaneOrientationSequence[0].ImageOrientationPatient, dtype=float)
    row, column = orientation[:3], orientation[3:]
    normal = np.cross(row, column)
    positions = sorted(frame_positions(ds), key=lambda p: float(np.dot(p, normal)))
    step = float(np.dot(positions[-1] - positions[0], normal)) / (len(positions) - 1)
    pixel_spacing = shared.PixelMeasuresSequence[0].PixelSpacing
    write_expected(name, voxels, 0, "written", positions[0], (row, column, normal),
                   (float(pixel_spacing[1]), float(pixel_spacing[0]), step))


enhanced = pydicom.dcmread(os.path.join(enhanced_folder, "enhanced.dcm"))
write_enhanced_expected("enhanced", enhanced, written["int16"])


def enhanced_variant(name, change):
    ds = pydicom.dcmread(os.path.join(enhanced_folder, "enhanced.dcm"))
    change(ds)
    os.makedirs(os.path.join(out, name), exist_ok=True)
    ds.save_as(os.path.join(out, name, "enhanced.dcm"))
    return ds


def reverse_frames(ds):
    frames = ds.pixel_array[::-1].copy()
    ds.PerFrameFunctionalGroupsSequence = pydicom.sequence.Sequence(list(ds.PerFrameFunctionalGroupsSequence)[::-1])
    ds.PixelData = frames.astype("<i2").tobytes()


def move_frame(ds, index, offset):
    item = ds.PerFrameFunctionalGroupsSequence[index].PlanePositionSequence[0]
    item.ImagePositionPatient = [float(v) + o for v, o in zip(item.ImagePositionPatient, offset)]


write_enhanced_expected("enhanced-reversed", enhanced_variant("enhanced-reversed", reverse_frames), written["int16"])
def rescale_per_frame(ds):
    """Each frame its own intercept, not a whole number: the values become float."""
    del ds.SharedFunctionalGroupsSequence[0].PixelValueTransformationSequence
    for k, item in enumerate(ds.PerFrameFunctionalGroupsSequence):
        transformation = pydicom.dataset.Dataset()
        transformation.RescaleIntercept = -1000 + 0.5 * k
        transformation.RescaleSlope = 2
        transformation.RescaleType = "HU"
        item.PixelValueTransformationSequence = pydicom.sequence.Sequence([transformation])


rescaled = enhanced_variant("enhanced-rescale", rescale_per_frame)
write_enhanced_expected("enhanced-rescale", rescaled,
                        stored_values("int16").astype(np.float64) * 2 + (-1000 + 0.5 * np.arange(NZ))[:, None, None])
enhanced_variant("enhanced-uneven", lambda ds: move_frame(ds, 2, (0, 0, 0.4)))
enhanced_variant("enhanced-tilted", lambda ds: [move_frame(ds, k, (0.3 * k, 0, 0)) for k in range(NZ)])


def copy_series(source, target):
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), os.path.join(target, name))


def damage_meta_group(file):
    """Sets the high byte of the Transfer Syntax UID's length: the DICOM
    library stops the process (an assertion) on such a meta group."""
    data = bytearray(open(file, "rb").read())
    at = data.find(b"\x02\x00\x10\x00UI")
    data[at + 7] = 0xFF
    open(file, "wb").write(data)


# Cut short: the last 62 bytes of one uncompressed and one JPEG-LS slice,
# and the last 8 of a JPEG-LS slice (its sequence delimiter).
for name, source, cut in [("cut-raw", "base-int16", 62), ("cut-jpeg-ls", "jpeg-ls", 62),
                          ("cut-delimiter", "jpeg-ls", 8)]:
    copy_series(os.path.join(out, source), os.path.join(out, name))
    victim = os.path.join(out, name, "slice2.dcm")
    os.truncate(victim, os.path.getsize(victim) - cut)
# A whole file whose pixel data element holds half the bytes its rows and columns need.
copy_series(bases["int16"], os.path.join(out, "short-element"))
short = pydicom.dcmread(os.path.join(out, "short-element", "slice2.dcm"))
short.PixelData = short.PixelData[: len(short.PixelData) // 2]
short.save_as(os.path.join(out, "short-element", "slice2.dcm"))

# A folder as exports hold it: the series, and beside it files of other
# kinds (pydicom's RT dose, structured report and segmentation, copied),
# a localizer of the same series, a file the DICOM library stops on, a
# DICOMDIR that references none of them, and a text file.
pydicom_files = os.path.dirname(pydicom.data.get_testdata_file("CT_small.dcm"))
mixed = os.path.join(out, "mixed")
copy_series(bases["int16"], mixed)
for name in ["rtdose.dcm", "reportsi.dcm", "liver_1frame.dcm"]:
    shutil.copy(os.path.join(pydicom_files, name), os.path.join(mixed, name))
shutil.copy(os.path.join(pydicom_files, "dicomdirtests", "DICOMDIR"), os.path.join(mixed, "DICOMDIR"))
scout = pydicom.dcmread(os.path.join(bases["int16"], "slice0.dcm"))
scout.ImageType = ["ORIGINAL", "PRIMARY", "LOCALIZER"]
scout.SOPInstanceUID = scout.file_meta.MediaStorageSOPInstanceUID = generate_uid()
scout.Rows, scout.Columns = 16, 32
scout.ImageOrientationPatient = [1, 0, 0, 0, 0, -1]
scout.PixelData = np.zeros((16, 32), dtype="<i2").tobytes()
scout.save_as(os.path.join(mixed, "scout.dcm"))
shutil.copy(os.path.join(bases["int16"], "slice0.dcm"), os.path.join(mixed, "damaged.dcm"))
damage_meta_group(os.path.join(mixed, "damaged.dcm"))
with open(os.path.join(mixed, "notes.txt"), "w") as f:
    f.write("exported by hand\n")

# Removable media: a DICOMDIR whose records reference the series (in
# capitals, as media write them), a file outside its folder by "..", by an
# absolute path and by a symbolic link, and a file that is not there.
media = os.path.join(out, "media")
os.makedirs(os.path.join(media, "images"), exist_ok=True)
copy_series(bases["uint12"], os.path.join(out, "outside"))
for name in os.listdir(bases["int16"]):
    shutil.copy(os.path.join(bases["int16"], name), os.path.join(media, "images", name))
# Relative, so that the link holds when the folder is moved.
os.symlink(os.path.join("..", "..", "outside", "slice0.dcm"), os.path.join(media, "images", "link.dcm"))
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.1.3.10"
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
directory = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
directory.is_little_endian, directory.is_implicit_VR = True, False
directory.FileSetID = "FIXTURE"
directory.FileSetConsistencyFlag = 0
records = []
references = [["IMAGES", name.upper()] for name in sorted(os.listdir(bases["int16"]))]
references += [["..", "outside", "slice1.dcm"], ["/etc/passwd"], ["IMAGES", "LINK.DCM"], ["IMAGES", "MISSING.DCM"]]
for reference in references:
    record = pydicom.dataset.Dataset()
    record.DirectoryRecordType = "IMAGE"
    record.ReferencedFileID = reference
    records.append(record)
directory.DirectoryRecordSequence = pydicom.sequence.Sequence(records)
directory.save_as(os.path.join(media, "DICOMDIR"), write_like_original=False)


# Files pydicom ships, each copied alone into its folder, with the values an
# independent decoder gives: (name, decoder, the file whose decoding is expected).
def expected_of_file(name, file, decoder, tolerance=0):
    with tempfile.TemporaryDirectory() as plain:
        if decoder != "pydicom":
            subprocess.run([decoder, file, os.path.join(plain, "plain.dcm")], check=True)
            file = os.path.join(plain, "plain.dcm")
        ds = pydicom.dcmread(file)
        voxels = ds.pixel_array.astype(np.float64) * float(ds.get("RescaleSlope", 1)) + float(
            ds.get("RescaleIntercept", 0))
    orientation = np.array(ds.get("ImageOrientationPatient", [1, 0, 0, 0, 1, 0]), dtype=float)
    spacing = ds.get("PixelSpacing", [1, 1])
    write_expected(name, voxels.reshape(1, *voxels.shape), tolerance, decoder,
                   np.array(ds.get("ImagePositionPatient", [0, 0, 0]), dtype=float),
                   (orientation[:3], orientation[3:], np.cross(orientation[:3], orientation[3:])),
                   (float(spacing[1]), float(spacing[0]), 1.0))


shipped = [
    ("CT_small.dcm", "CT_small.dcm", "pydicom"),
    ("MR_small.dcm", "MR_small.dcm", "pydicom"),
    ("MR_small_implicit.dcm", "MR_small.dcm", "pydicom"),
    ("MR_small_bigendian.dcm", "MR_small.dcm", "pydicom"),
    ("MR_small_expb.dcm", "MR_small.dcm", "pydicom"),
    ("MR_small_padded.dcm", "MR_small.dcm", "pydicom"),
    ("MR_small_RLE.dcm", "MR_small_RLE.dcm", "dcmdrle"),
    ("MR_small_jpeg_ls_lossless.dcm", "MR_small_jpeg_ls_lossless.dcm", "dcmdjpls"),
    ("MR_small_jp2klossless.dcm", "MR_small.dcm", "pydicom"),
    ("JPGExtended.dcm", "JPGExtended.dcm", "dcmdjpeg"),
    ("image_dfl.dcm", "image_dfl.dcm", "pydicom"),
]
for name, reference, decoder in shipped:
    folder = os.path.join(out, "shipped-" + name[:-4])
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(pydicom_files, name), os.path.join(folder, name))
    expected_of_file("shipped-" + name[:-4], os.path.join(pydicom_files, reference), decoder)
