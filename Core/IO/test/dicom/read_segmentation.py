"""Reads a DICOM segmentation with pydicom and prints what it holds, for the
tests to compare with what the C++ reader and writer make.

Usage: read_segmentation.py SEG.dcm FRAMES.raw [CT_FOLDER]

Writes the frames, inside (1) or outside (0) per pixel, as raw bytes (frame,
row, column order) to FRAMES.raw; a fractional frame is inside where its value
is at least half the Maximum Fractional Value. Prints one line each:
  shape FRAMES ROWS COLUMNS
  segment NUMBER L A B LABEL          (per segment; 0 0 0 without a colour)
  frame SEGMENT X Y Z                 (per frame: its segment and position)
  orientation RX RY RZ CX CY CZ
  spacing ROW_SPACING COLUMN_SPACING
  patient NAME|ID
  study UID / frame-of-reference UID / referenced-series UID (when present)
With CT_FOLDER, checks every frame's source image reference against the CT
file (and, in a multi-frame CT, the frame) at the frame's position and prints
"reference ok" or what differs.
"""
import os
import sys

import numpy as np
import pydicom


def first(sequence_owner, keyword):
    return getattr(sequence_owner, keyword)[0]


def main():
    ds = pydicom.dcmread(sys.argv[1])
    frames = ds.pixel_array
    if frames.ndim == 2:
        frames = frames[np.newaxis]
    if ds.SegmentationType == 'FRACTIONAL':
        inside = frames.astype(np.int64) * 2 >= int(ds.MaximumFractionalValue)
    else:
        inside = frames != 0
    inside.astype(np.uint8).tofile(sys.argv[2])
    print('shape', *frames.shape)
    for segment in ds.SegmentSequence:
        lab = list(segment.get('RecommendedDisplayCIELabValue', [0, 0, 0]))
        print('segment', segment.SegmentNumber, *lab, segment.SegmentLabel)
    shared = ds.SharedFunctionalGroupsSequence[0]
    per_frame = ds.PerFrameFunctionalGroupsSequence[:frames.shape[0]]
    for group in per_frame:
        number = first(group, 'SegmentIdentificationSequence').ReferencedSegmentNumber
        print('frame', number, *[float(v) for v in first(group, 'PlanePositionSequence').ImagePositionPatient])
    print('orientation', *[float(v) for v in first(shared, 'PlaneOrientationSequence').ImageOrientationPatient])
    print('spacing', *[float(v) for v in first(shared, 'PixelMeasuresSequence').PixelSpacing])
    print('patient %s|%s' % (ds.get('PatientName', ''), ds.get('PatientID', '')))
    print('study', ds.get('StudyInstanceUID', ''))
    print('frame-of-reference', ds.get('FrameOfReferenceUID', ''))
    if 'ReferencedSeriesSequence' in ds:
        print('referenced-series', ds.ReferencedSeriesSequence[0].SeriesInstanceUID)
    if len(sys.argv) > 3:
        check_reference(ds, per_frame, sys.argv[3])


def check_reference(ds, per_frame, folder):
    """Every frame must name, as its source image, the CT slice at its position."""
    slices = {}  # position: (CT file, frame number or None)
    for name in os.listdir(folder):
        ct = pydicom.dcmread(os.path.join(folder, name), stop_before_pixels=True)
        if int(ct.get('NumberOfFrames', 1)) > 1:
            for number, group in enumerate(ct.PerFrameFunctionalGroupsSequence, 1):
                position = first(group, 'PlanePositionSequence').ImagePositionPatient
                slices[tuple(round(float(v), 3) for v in position)] = (ct, number)
        else:
            slices[tuple(round(float(v), 3) for v in ct.ImagePositionPatient)] = (ct, None)
    problems = []
    referenced = {item.ReferencedSOPInstanceUID
                  for item in ds.ReferencedSeriesSequence[0].ReferencedInstanceSequence}
    for index, group in enumerate(per_frame):
        position = tuple(round(float(v), 3) for v in first(group, 'PlanePositionSequence').ImagePositionPatient)
        if position not in slices:
            problems.append('frame %d lies on no CT slice' % (index + 1))
            continue
        ct, number = slices[position]
        source = first(first(group, 'DerivationImageSequence'), 'SourceImageSequence')
        if source.get('ReferencedFrameNumber') != number:
            problems.append('frame %d names frame %s, not %s' % (index + 1, source.get('ReferencedFrameNumber'),
                                                                  number))
        if source.ReferencedSOPInstanceUID != ct.SOPInstanceUID:
            problems.append('frame %d names another source image' % (index + 1))
        if source.ReferencedSOPClassUID != ct.SOPClassUID:
            problems.append('frame %d names another source class' % (index + 1))
        if ct.SOPInstanceUID not in referenced:
            problems.append('frame %d: its slice is not in the referenced series' % (index + 1))
    any_ct = next(iter(slices.values()))[0]
    # (A CT without frame of reference leaves the segmentation a new one.)
    for keyword in ('StudyInstanceUID', 'FrameOfReferenceUID', 'PatientID', 'PatientName'):
        if keyword in any_ct and str(ds.get(keyword, '')) != str(any_ct.get(keyword, '')):
            problems.append(keyword + ' differs from the CT')
    if ds.ReferencedSeriesSequence[0].SeriesInstanceUID != any_ct.SeriesInstanceUID:
        problems.append('the referenced series is not the CT series')
    print('reference', 'ok' if not problems else '; '.join(problems))


if __name__ == '__main__':
    main()
