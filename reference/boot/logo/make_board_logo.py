"""Renders the board's logo from its SVG into the 24-bit bitmap that the POST screen shows."""
import io
import subprocess
import sys

from PIL import Image


def Main(svg, bmp):
    png = subprocess.run(["rsvg-convert", "--format", "png", svg], check=True, stdout=subprocess.PIPE).stdout
    Image.open(io.BytesIO(png)).convert("RGB").save(bmp, format="BMP")


if __name__ == "__main__":
    Main(sys.argv[1], sys.argv[2])
