"""Writes DICOM fixtures with pydicom for the segmentation tests.

Usage:
  write_fixtures.py fractional SEG.dcm   a fractional segmentation (see below)
  write_fixtures.py hostile FOLDER       damaged segmentations, one per fault
  write_fixtures.py ct FOLDER            a CT series of 4 x 3 x 5 slices
  write_fixtures.py enhanced FOLDER      the CT series as one enhanced multi-frame CT (gdcmtar --enhance)
  write_fixtures.py latin1 SEG.dcm       one segment labelled "Gef\xe4\xdfe" in Latin-1 (ISO_IR 100)

The fractional segmentation has frames of 4 columns x 3 rows, pixel spacing
0.5 (rows) x 0.75 (columns), row axis +x, column axis -y (so the normal is
-z), in-plane position (5, 8): "Liver" (sRGB red) on frames at z = 10, 14, 12
and "Tumour" (sRGB blue) at z = 17 and 13, interleaved in the file; values
0..200 of maximum 200, with 100 and 99 among them.
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, RLELossless, generate_uid

SEG = '1.2.840.10008.5.1.4.1.1.66.4'
CT = '1.2.840.10008.5.1.4.1.1.2'


def scaled_lab(l_star, a_star, b_star):
    return [round(l_star * 65535 / 100), round((a_star + 128) * 65535 / 255), round((b_star + 128) * 65535 / 255)]


# CIELab (D65) of the sRGB primaries.
RED = scaled_lab(53.2408, 80.0925, 67.2032)
BLUE = scaled_lab(32.2970, 79.1875, -107.8602)


def item(**fields):
    dataset = Dataset()
    for keyword, value in fields.items():
        setattr(dataset, keyword, value)
    return dataset


def new_dataset(sop_class):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    return ds


def segmentation(segments, frames, kind='BINARY', rows=3, columns=4, orientation=(1, 0, 0, 0, -1, 0),
                 pixel_spacing=(0.5, 0.75), spacing_between='2', maximum=200, number_of_frames=None,
                 per_frame=None, data=None):
    """segments: (number, label, lab); frames: (segment number, position, rows x columns array)."""
    ds = new_dataset(SEG)
    ds.Modality = 'SEG'
    ds.PatientName = 'Fixture^Seg'
    ds.PatientID = 'FX-1'
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.FrameOfReferenceUID = generate_uid()
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = rows
    ds.Columns = columns
    ds.PixelRepresentation = 0
    ds.SegmentationType = kind
    if kind == 'FRACTIONAL':
        ds.BitsAllocated = ds.BitsStored = 8
        ds.HighBit = 7
        ds.SegmentationFractionalType = 'PROBABILITY'
        if maximum is not None:
            ds.MaximumFractionalValue = maximum
    else:
        ds.BitsAllocated = ds.BitsStored = 1
        ds.HighBit = 0
    ds.NumberOfFrames = len(frames) if number_of_frames is None else number_of_frames
    ds.SegmentSequence = Sequence([item(SegmentNumber=n, SegmentLabel=label, RecommendedDisplayCIELabValue=lab,
                                        SegmentAlgorithmType='MANUAL') for n, label, lab in segments])
    measures = item(PixelSpacing=list(pixel_spacing), SliceThickness=spacing_between or '1')
    if spacing_between:
        measures.SpacingBetweenSlices = spacing_between
    ds.SharedFunctionalGroupsSequence = Sequence([item(
        PlaneOrientationSequence=Sequence([item(ImageOrientationPatient=list(orientation))]),
        PixelMeasuresSequence=Sequence([measures]))])
    if per_frame is None:
        per_frame = [item(SegmentIdentificationSequence=Sequence([item(ReferencedSegmentNumber=number)]),
                          PlanePositionSequence=Sequence([item(ImagePositionPatient=list(position))]))
                     for number, position, _ in frames]
    ds.PerFrameFunctionalGroupsSequence = Sequence(per_frame)
    if data is None:
        stack = np.stack([values for _, _, values in frames]).astype(np.uint8)
        data = stack.tobytes() if kind == 'FRACTIONAL' else np.packbits(stack.ravel(), bitorder='little').tobytes()
    if len(data) % 2:
        data += b'\0'
    ds.add_new(0x7fe00010, 'OB', data)
    return ds


def save(ds, path):
    ds.save_as(path, write_like_original=False)


def fractional(path):
    rng = np.random.default_rng(7)
    values = [rng.integers(0, 201, size=(3, 4)) for _ in range(5)]
    values[0][0, 0] = 100
    values[0][0, 1] = 99
    values[3][2, 3] = 100
    frames = [(1, (5, 8, 10), values[0]), (2, (5, 8, 17), values[1]), (1, (5, 8, 14), values[2]),
              (2, (5, 8, 13), values[3]), (1, (5, 8, 12), values[4])]
    save(segmentation([(1, 'Liver', RED), (2, 'Tumour', BLUE)], frames, kind='FRACTIONAL'), path)


def hostile(folder):
    os.makedirs(folder, exist_ok=True)
    one = np.ones((3, 4))
    segments = [(1, 'Liver', RED)]
    frames = [(1, (0, 0, z), one) for z in (0, 2, 4, 6, 8)]

    def position_frames(positions):
        return [(1, p, one) for p in positions]

    def frame_group(number, position):
        group = item(SegmentIdentificationSequence=Sequence([item(ReferencedSegmentNumber=number)]))
        if position is not None:
            group.PlanePositionSequence = Sequence([item(ImagePositionPatient=position)])
        return group

    variants = {
        'frames-beyond-data': segmentation(segments, frames, number_of_frames=50),
        'truncated-data': segmentation(segments, frames, data=b'\xff' * 4),
        'unknown-segment': segmentation(segments, frames[:4] + [(7, (0, 0, 8), one)]),
        'missing-per-frame': segmentation(segments, frames,
                                          per_frame=[frame_group(1, [0, 0, z]) for z in (0, 2, 4)]),
        'duplicate-number': segmentation([(1, 'Liver', RED), (1, 'Tumour', BLUE)], frames),
        'no-position': segmentation(segments, frames, per_frame=[frame_group(1, None)] * 5),
        'nan-position': segmentation(segments, frames, per_frame=[frame_group(1, '0\\0\\nan')] + [
            frame_group(1, [0, 0, z]) for z in (2, 4, 6, 8)]),
        'uneven': segmentation(segments, position_frames([(0, 0, 0), (0, 0, 1), (0, 0, 2.5)]), spacing_between=None),
        'off-normal': segmentation(segments, position_frames([(0, 0, 0), (3, 0, 2), (0, 0, 4)])),
        'huge-grid': segmentation(segments, position_frames([(0, 0, 0), (0, 0, 0.02), (0, 0, 10000)]),
                                  rows=1000, columns=1000, spacing_between=None,
                                  data=b'\0' * (3 * 1000 * 1000 // 8)),
        'no-segments': segmentation([], frames),
        'fractional-no-maximum': segmentation(segments, frames, kind='FRACTIONAL', maximum=None),
        'huge-fractional': segmentation(segments, frames[:1], kind='FRACTIONAL', rows=65535, columns=65535,
                                        data=b'\0' * 16),
    }
    compressed = segmentation(segments, frames)
    compressed.file_meta.TransferSyntaxUID = RLELossless
    compressed.PixelData = encapsulate([b'\0' * 8])
    compressed['PixelData'].VR = 'OB'
    compressed['PixelData'].is_undefined_length = True
    variants['compressed'] = compressed
    ct = new_dataset(CT)
    ct.Modality = 'CT'
    variants['not-segmentation'] = ct
    for name, ds in variants.items():
        save(ds, os.path.join(folder, name + '.dcm'))
    # Byte damage: pixel data declaring 4 GB, a file cut inside its per-frame
    # sequence, an element longer than the file.
    whole = os.path.join(folder, 'whole.dcm')
    save(segmentation(segments, frames), whole)
    with open(whole, 'rb') as f:
        data = f.read()
    pixel_data = data.index(b'\xe0\x7f\x10\x00OB\x00\x00')
    with open(os.path.join(folder, 'declared-length.dcm'), 'wb') as f:
        f.write(data[:pixel_data + 8] + b'\xf0\xff\xff\xff' + data[pixel_data + 12:])
    with open(os.path.join(folder, 'cut-short.dcm'), 'wb') as f:
        f.write(data[:data.index(b'\x00\x52\x30\x92') + 200])
    # A Patient ID whose length (32772) runs past the end of the file: the
    # DICOM library stops the process reading it (an assertion).
    patient_id = data.index(b'\x10\x00\x20\x00LO')
    with open(os.path.join(folder, 'library-abort.dcm'), 'wb') as f:
        f.write(data[:patient_id + 7] + b'\x80' + data[patient_id + 8:])
    os.remove(whole)


def enhanced(folder):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        with contextlib.redirect_stdout(io.StringIO()):
            ct_series(os.path.join(work, 'ct'))
        subprocess.run(['gdcmtar', '--enhance', '-i', os.path.join(work, 'ct'), '-o', os.path.join(work, 'out')],
                       check=True, stdout=subprocess.DEVNULL)
        for parent, _, files in os.walk(os.path.join(work, 'out')):
            if 'new.dcm' in files:
                shutil.move(os.path.join(parent, 'new.dcm'), os.path.join(folder, 'enhanced.dcm'))


def latin1(path):
    ds = segmentation([(1, 'Gef\xe4\xdfe', RED)], [(1, (0, 0, 0), np.ones((3, 4)))])
    ds.SpecificCharacterSet = 'ISO_IR 100'
    save(ds, path)


def ct_series(folder):
    os.makedirs(folder, exist_ok=True)
    series = generate_uid()
    study = generate_uid()
    frame_of_reference = generate_uid()
    for k in range(5):
        ds = new_dataset(CT)
        ds.Modality = 'CT'
        ds.PatientName = 'Doe^Jane'
        ds.PatientID = 'CT-42'
        ds.PatientBirthDate = '19700101'
        ds.PatientSex = 'F'
        ds.StudyInstanceUID = study
        ds.StudyDate = '20240102'
        ds.StudyTime = '101500'
        ds.StudyID = 'S7'
        ds.AccessionNumber = 'A123'
        ds.ReferringPhysicianName = 'Who^Doctor'
        ds.SeriesInstanceUID = series
        ds.SeriesNumber = 3
        ds.InstanceNumber = k + 1
        ds.FrameOfReferenceUID = frame_of_reference
        ds.ImagePositionPatient = [-10, -20, 30 + 2.5 * k]
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [0.7, 0.6]
        ds.SliceThickness = 2.5
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = 'MONOCHROME2'
        ds.Rows = 3
        ds.Columns = 4
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 1
        ds.RescaleIntercept = -1024
        ds.RescaleSlope = 1
        ds.PixelData = (np.arange(12, dtype=np.int16).reshape(3, 4) + 100 * k).tobytes()
        save(ds, os.path.join(folder, 'CT%d.dcm' % (4 - k)))
    print('series', series)


if __name__ == '__main__':
    {'fractional': fractional, 'hostile': hostile, 'ct': ct_series, 'latin1': latin1,
     'enhanced': enhanced}[sys.argv[1]](sys.argv[2])
