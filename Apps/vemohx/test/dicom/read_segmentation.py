#!/usr/bin/python3
"""Prints what pydicom reads in a DICOM segmentation: one line per segment
"NUMBER<TAB>LABEL<TAB>VOXELS" (voxels: the set bits of its frames), then
"series UID" of the Referenced Series Sequence (or "none").

Usage: read_segmentation.py SEG.dcm"""
import sys
import warnings

import numpy as np
import pydicom

warnings.filterwarnings("ignore", category=UserWarning)
ds = pydicom.dcmread(sys.argv[1])
frames = ds.pixel_array.reshape(int(ds.NumberOfFrames), int(ds.Rows), int(ds.Columns))
counts = {}
for frame, group in zip(frames, ds.PerFrameFunctionalGroupsSequence):
    number = int(group.SegmentIdentificationSequence[0].ReferencedSegmentNumber)
    counts[number] = counts.get(number, 0) + int(np.count_nonzero(frame))
for segment in ds.SegmentSequence:
    number = int(segment.SegmentNumber)
    print(f"{number}\t{segment.SegmentLabel}\t{counts.get(number, 0)}")
referenced = getattr(ds, "ReferencedSeriesSequence", None)
print("series " + (referenced[0].SeriesInstanceUID if referenced else "none"))
