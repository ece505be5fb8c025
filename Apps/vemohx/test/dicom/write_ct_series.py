#!/usr/bin/python3
"""Writes a small CT series with pydicom, and a JPEG lossless copy of it with
GDCM's gdcmconv, for conversion tests; prints what pydicom decodes.

Usage: write_ct_series.py FOLDER
Writes FOLDER/ct/*.dcm (5 x 4 x 3 voxels, int16 with slope 2 and intercept
-1000, slices 2.5 mm apart along z, rows along x, columns along y, first
voxel at (-20, 10, 30)) and FOLDER/ct-jpeg/*.dcm (gdcmconv -J; skipped when
gdcmconv is missing). Prints the Series Instance UID, then the rescaled
voxels of FOLDER/ct as pydicom decodes them (x fastest, slices by position)."""
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
import pydicom

warnings.filterwarnings("ignore", category=UserWarning)
out = sys.argv[1]
ct = os.path.join(out, "ct")
os.makedirs(ct, exist_ok=True)
study, series, frame = generate_uid(), generate_uid(), generate_uid()
NX, NY, NZ = 5, 4, 3
z, y, x = np.mgrid[0:NZ, 0:NY, 0:NX]
stored = (37 * x - 11 * y + 200 * z - 300).astype(np.int16)
for k in range(NZ):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName, ds.PatientID, ds.Modality = "Convert^Test", "CV1", "CT"
    ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.FrameOfReferenceUID = study, series, frame
    ds.InstanceNumber = k + 1
    ds.ImagePositionPatient = [-20.0, 10.0, 30.0 + 2.5 * k]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [0.75, 0.5]  # between rows (y), between columns (x)
    ds.SliceThickness = 2.5
    ds.Rows, ds.Columns = NY, NX
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 1
    ds.RescaleSlope, ds.RescaleIntercept = 2, -1000
    ds.PixelData = stored[k].astype("<i2").tobytes()
    ds.save_as(os.path.join(ct, f"slice{NZ - 1 - k}.dcm"), write_like_original=False)

if shutil.which("gdcmconv"):
    jpeg = os.path.join(out, "ct-jpeg")
    os.makedirs(jpeg, exist_ok=True)
    for name in os.listdir(ct):
        subprocess.run(["gdcmconv", "-J", os.path.join(ct, name), os.path.join(jpeg, name)], check=True,
                       stdout=subprocess.DEVNULL)

slices = sorted((pydicom.dcmread(os.path.join(ct, n)) for n in os.listdir(ct)),
                key=lambda d: float(d.ImagePositionPatient[2]))
voxels = np.stack([d.pixel_array * float(d.RescaleSlope) + float(d.RescaleIntercept) for d in slices])
print(series)
print(" ".join(repr(float(v)) for v in voxels.ravel()))
