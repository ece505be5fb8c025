#!/usr/bin/python3
"""Reads every file of a DICOM series folder with pydicom and stacks the
slices with numpy, ordered by position along the slice normal, rescaled to
the smallest signed integer type that holds them (as one reads a CT with
these libraries).

Usage: stack-dicom-series.py FOLDER
Prints "seconds S" (reading and stacking, after the imports), "shape Z Y X",
"dtype T" and "sum N" (of the rescaled voxels, a check that all were read)."""
import os
import sys
import time

import numpy as np
import pydicom

folder = sys.argv[1]
start = time.perf_counter()
datasets = [pydicom.dcmread(os.path.join(folder, name)) for name in sorted(os.listdir(folder))]
normal = np.cross(*np.reshape(np.array(datasets[0].ImageOrientationPatient, float), (2, 3)))
datasets.sort(key=lambda ds: float(np.dot(normal, np.array(ds.ImagePositionPatient, float))))
first = datasets[0]
volume = np.empty((len(datasets), first.Rows, first.Columns), np.int16)
for k, ds in enumerate(datasets):
    volume[k] = ds.pixel_array * int(ds.RescaleSlope) + int(ds.RescaleIntercept)
seconds = time.perf_counter() - start
print("seconds %.6f" % seconds)
print("shape %d %d %d" % volume.shape)
print("dtype %s" % volume.dtype)
print("sum %d" % int(volume.sum(dtype=np.int64)))
