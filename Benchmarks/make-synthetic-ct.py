#!/usr/bin/python3
"""Writes a synthetic contrast CT as a DICOM series, one file per slice,
explicit VR little endian, for the workbench's benchmark on a hospital-sized
CT (by default 400 slices of 512 x 512, 0.7 x 0.7 x 1.0 mm: 202 MB of int16
voxels).

    /usr/bin/python3 Benchmarks/make-synthetic-ct.py OUT_FOLDER
        [--slices 400] [--size 512] [--intercept 0]

The body is an ellipse of soft tissue (40 HU) in air (-1000 HU) with a ring
of bone (700 HU), a liver (90 HU, contrast enhanced) whose vessels (200 HU)
run along the slices, and noise. With --intercept -1024 the stored values are
HU + 1024 and the files carry Rescale Intercept -1024, as many scanners
write them; by default they are stored as signed HU with intercept 0.
Needs Debian's python3-pydicom and python3-numpy.
"""

import argparse
import os

import numpy as np
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"


def slice_values(size, k, slices, rng):
    """The Hounsfield values of slice k (rows x columns, int16)."""
    y, x = np.mgrid[0:size, 0:size].astype(np.float32)
    cx, cy = size / 2.0, size / 2.0
    z = k / max(1, slices - 1)
    body = ((x - cx) / (0.45 * size)) ** 2 + ((y - cy) / (0.36 * size)) ** 2
    hu = np.full((size, size), -1000.0, dtype=np.float32)
    hu[body <= 1.0] = 40.0
    hu[(body > 0.85) & (body <= 0.95)] = 700.0
    # The liver: an ellipse that grows and shrinks along the series.
    scale = 0.25 + 0.1 * np.sin(np.pi * z)
    liver = ((x - 0.42 * size) / (scale * size)) ** 2 + ((y - 0.45 * size) / (0.7 * scale * size)) ** 2
    hu[liver <= 1.0] = 90.0
    # Vessels: bright discs that drift across the slices.
    for i in range(6):
        vx = 0.32 * size + 0.04 * size * i + 0.03 * size * np.sin(4 * z + i)
        vy = 0.40 * size + 0.02 * size * np.cos(3 * z + i)
        radius = 0.006 * size * (1 + i % 3)
        hu[(x - vx) ** 2 + (y - vy) ** 2 <= radius * radius] = 200.0
    hu += rng.normal(0.0, 10.0, size=(size, size)).astype(np.float32)
    return np.clip(np.round(hu), -1024, 3071).astype(np.int16)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--slices", type=int, default=400)
    parser.add_argument("--size", type=int, default=512)
    parser.add_argument("--intercept", type=int, default=0, choices=[0, -1024])
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    os.makedirs(arguments.out, exist_ok=True)
    rng = np.random.default_rng(arguments.seed)
    size = arguments.size
    spacing = 0.7 * 512 / size
    study, series, frame = generate_uid(), generate_uid(), generate_uid()
    for k in range(arguments.slices):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = CT_IMAGE_STORAGE
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        name = os.path.join(arguments.out, "ct%04d.dcm" % k)
        ds = FileDataset(name, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.SOPClassUID = CT_IMAGE_STORAGE
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.StudyInstanceUID = study
        ds.SeriesInstanceUID = series
        ds.FrameOfReferenceUID = frame
        ds.Modality = "CT"
        ds.PatientName = "Synthetic^CT"
        ds.PatientID = "SYN0001"
        ds.SeriesNumber = 1
        ds.InstanceNumber = k + 1
        ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
        ds.ImagePositionPatient = [-0.5 * spacing * size, -0.5 * spacing * size, -1.0 * k]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [spacing, spacing]
        ds.SliceThickness = 1.0
        ds.Rows = size
        ds.Columns = size
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.RescaleSlope = 1
        ds.RescaleIntercept = arguments.intercept
        ds.WindowCenter = 40
        ds.WindowWidth = 400
        values = slice_values(size, k, arguments.slices, rng)
        if arguments.intercept == 0:
            ds.PixelRepresentation = 1
            ds.PixelData = values.tobytes()
        else:
            ds.PixelRepresentation = 0
            ds.PixelData = (values.astype(np.int32) - arguments.intercept).astype(np.uint16).tobytes()
        ds.save_as(name, write_like_original=False)


if __name__ == "__main__":
    main()
