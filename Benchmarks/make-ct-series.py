#!/usr/bin/python3
"""Writes a synthetic contrast CT series with pydicom, one file per slice, as
scanners store it: explicit VR little endian, 16-bit words with a rescale
intercept of -1024, body, liver with contrast-filled vessels, spine and
noise.

Usage: make-ct-series.py OUT_FOLDER SLICES SIZE KIND
KIND: "uint16" (unsigned words, Bits Stored 16, values 0..4095 stored) or
      "int16" (signed words, Bits Stored 16).
File names run against the slice order, so that a reader has to sort.
Needs Debian's python3-pydicom and python3-numpy."""
import os
import sys

import numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

out, slices, size, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(35)
study, series, frame_of_reference = generate_uid(), generate_uid(), generate_uid()
spacing, thickness = 0.7, 1.0
y, x = np.mgrid[0:size, 0:size].astype(np.float32) / size - 0.5
body = (x / 0.42) ** 2 + (y / 0.33) ** 2 < 1
spine = ((x / 0.05) ** 2 + ((y - 0.2) / 0.05) ** 2) < 1
for k in range(slices):
    z = k / max(1, slices - 1) - 0.5
    hu = np.full((size, size), -1000.0, np.float32)
    hu[body] = 40
    liver = ((x + 0.12) / 0.22) ** 2 + ((y + 0.02) / 0.2) ** 2 + (z / 0.45) ** 2 < 1
    hu[liver] = 110
    for cx, cy, r in ((-0.15, 0.0, 0.015), (-0.08, -0.06, 0.01), (-0.2, 0.05, 0.008)):
        hu[((x - cx) ** 2 + (y - cy - 0.05 * z) ** 2) < r * r] = 250
    hu[spine] = 900
    hu += rng.normal(0, 12, hu.shape).astype(np.float32)
    stored = np.clip(np.rint(hu + 1024), 0, 4095)
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName, ds.PatientID = "Benchmark^Ct", "BM1"
    ds.Modality = "CT"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
    ds.FrameOfReferenceUID = frame_of_reference
    ds.InstanceNumber = k + 1
    ds.ImagePositionPatient = [-size * spacing / 2, -size * spacing / 2, k * thickness]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [spacing, spacing]
    ds.SliceThickness = thickness
    ds.Rows = ds.Columns = size
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
    ds.PixelRepresentation = 1 if kind == "int16" else 0
    ds.RescaleIntercept, ds.RescaleSlope, ds.RescaleType = -1024, 1, "HU"
    ds.PixelData = stored.astype(np.int16 if kind == "int16" else np.uint16).tobytes()
    ds.save_as(os.path.join(out, "slice%04d.dcm" % (slices - 1 - k)), write_like_original=False)
