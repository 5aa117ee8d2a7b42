"""The scenario's disks: a FAT image holding the images and the startup script (built with
mtools, no root needed), and blank raw disks for the AHCI ports."""

import os
import subprocess

FAT_SIZE = 16 * 1024 * 1024


def make_fat_image(path, files):
    """FILES maps a name in the image's root folder to its bytes."""
    with open(path, "wb") as image:
        image.truncate(FAT_SIZE)
    subprocess.run(["mformat", "-i", path, "::"], check=True, timeout=30)
    staging = path + ".files"
    os.makedirs(staging, exist_ok=True)
    paths = []
    for name, data in files.items():
        file_path = os.path.join(staging, name)
        with open(file_path, "wb") as out:
            out.write(data)
        paths.append(file_path)
    subprocess.run(["mcopy", "-i", path, *paths, "::/"], check=True, timeout=30)


def make_blank_disk(path, size_mib):
    # Sparse: a large disk costs no space.
    with open(path, "wb") as disk:
        disk.truncate(size_mib * 1024 * 1024)
