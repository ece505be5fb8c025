#!/usr/bin/python3
"""Writes the DICOM fuzz seeds: small files as scanners, archives and other
toolkits write them. pydicom writes an uncompressed CT series and two
segmentations; GDCM's gdcmconv compresses a slice with each codec and gdcmtar
turns the series into one enhanced multi-frame CT.

Usage: make-dicom-seeds.py DCM_SEED_FOLDER SEG_SEED_FOLDER
Needs Debian's python3-pydicom, python3-numpy and libgdcm-tools."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid

dcm_out, seg_out = sys.argv[1], sys.argv[2]
os.makedirs(dcm_out, exist_ok=True)
os.makedirs(seg_out, exist_ok=True)
size = 8
study, series, frame_of_reference = generate_uid(), generate_uid(), generate_uid()


def base(sop_class, syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "Seed^Fuzz"
    ds.PatientID = "F1"
    ds.StudyInstanceUID = study
    ds.FrameOfReferenceUID = frame_of_reference
    ds.is_little_endian = syntax != ExplicitVRBigEndian
    ds.is_implicit_VR = False
    return ds


def ct_slice(k, syntax=ExplicitVRLittleEndian):
    ds = base("1.2.840.10008.5.1.4.1.1.2", syntax)
    ds.Modality = "CT"
    ds.SeriesInstanceUID = series
    ds.InstanceNumber = k + 1
    ds.ImagePositionPatient = [-4.0, -4.0, 2.5 * k]
    ds.SliceLocation = 2.5 * k
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [0.75, 0.75]
    ds.SliceThickness = 2.5
    # gdcmtar places the frames of an enhanced image by this spacing.
    ds.SpacingBetweenSlices = 2.5
    ds.Rows = ds.Columns = size
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.RescaleIntercept = -1024
    ds.RescaleSlope = 1
    pixels = (np.arange(size * size, dtype=np.uint16).reshape(size, size) * 37 + 400 * k) % 4096
    ds.PixelData = pixels.astype(">u2" if syntax == ExplicitVRBigEndian else "<u2").tobytes()
    return ds


with tempfile.TemporaryDirectory() as work:
    for k in range(3):
        ct_slice(k).save_as(os.path.join(work, f"slice{k}.dcm"), write_like_original=False)
    first = os.path.join(work, "slice0.dcm")
    ct_slice(0, ExplicitVRBigEndian).save_as(os.path.join(dcm_out, "ct-big-endian.dcm"), write_like_original=False)
    for name, options in [("jpeg-lossless", ["-J"]), ("jpeg-extended", ["-J", "-Y"]), ("jpeg-ls", ["-L"]),
                          ("jpeg-ls-near", ["-L", "-Y", "-e", "2"]), ("j2k", ["-K"]),
                          ("j2k-lossy", ["-K", "-Y", "-r", "10"]), ("rle", ["-R"]), ("deflate", ["-d"])]:
        # gdcmconv warns about lossy syntaxes on standard output.
        subprocess.run(["gdcmconv", *options, first, os.path.join(dcm_out, f"ct-{name}.dcm")], check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["gdcmtar", "--enhance", "-i", work, "-o", os.path.join(work, "enhanced")], check=True)
    # gdcmtar writes STUDY/SERIES/new.dcm (and the old slices beside it).
    for folder, _, files in os.walk(os.path.join(work, "enhanced")):
        if "new.dcm" in files:
            os.replace(os.path.join(folder, "new.dcm"), os.path.join(dcm_out, "ct-enhanced-3-frames.dcm"))


def segmentation(kind, frames):
    """frames: list of (segment number, slice k, 2D array)."""
    ds = base("1.2.840.10008.5.1.4.1.1.66.4")
    ds.Modality = "SEG"
    ds.SeriesInstanceUID = generate_uid()
    ds.SegmentationType = kind
    if kind == "FRACTIONAL":
        ds.SegmentationFractionalType = "PROBABILITY"
        ds.MaximumFractionalValue = 255
    ds.Rows = ds.Columns = size
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = ds.BitsStored = 1 if kind == "BINARY" else 8
    ds.HighBit = ds.BitsStored - 1
    ds.PixelRepresentation = 0
    ds.LossyImageCompression = "00"
    segments = []
    for number, label, lab in [(1, "Liver", [21500, 45000, 41000]), (2, "Tumour", [30000, 50000, 30000])]:
        s = Dataset()
        s.SegmentNumber = number
        s.SegmentLabel = label
        s.SegmentAlgorithmType = "MANUAL"
        s.RecommendedDisplayCIELabValue = lab
        segments.append(s)
    ds.SegmentSequence = Sequence(segments)
    shared = Dataset()
    orientation = Dataset()
    orientation.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    measures = Dataset()
    measures.PixelSpacing = [0.75, 0.75]
    measures.SliceThickness = 2.5
    measures.SpacingBetweenSlices = 2.5
    shared.PlaneOrientationSequence = Sequence([orientation])
    shared.PixelMeasuresSequence = Sequence([measures])
    ds.SharedFunctionalGroupsSequence = Sequence([shared])
    per_frame = []
    for number, k, _ in frames:
        item = Dataset()
        identification = Dataset()
        identification.ReferencedSegmentNumber = number
        position = Dataset()
        position.ImagePositionPatient = [-4.0, -4.0, 2.5 * k]
        item.SegmentIdentificationSequence = Sequence([identification])
        item.PlanePositionSequence = Sequence([position])
        per_frame.append(item)
    ds.PerFrameFunctionalGroupsSequence = Sequence(per_frame)
    ds.NumberOfFrames = len(frames)
    stack = np.stack([f for _, _, f in frames]).astype(np.uint8)
    if kind == "BINARY":
        ds.PixelData = np.packbits(stack.ravel(), bitorder="little").tobytes()
    else:
        ds.PixelData = stack.tobytes()
    return ds


yy, xx = np.mgrid[0:size, 0:size]
disc = ((yy - 3.5) ** 2 + (xx - 3.5) ** 2 <= 9).astype(np.uint8)
segmentation("BINARY", [(1, 0, disc), (1, 1, disc), (2, 1, disc * (xx < 4)), (2, 2, disc * (yy < 4))]).save_as(
    os.path.join(seg_out, "binary-two-segments.dcm"), write_like_original=False)
segmentation("FRACTIONAL", [(1, 0, disc * 200), (2, 2, (xx * 32).astype(np.uint8))]).save_as(
    os.path.join(seg_out, "fractional-two-segments.dcm"), write_like_original=False)
