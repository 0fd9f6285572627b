"""Writes bitmap fixtures with an independent encoder, each beside the RGB bytes of its image."""
import pathlib
import sys

from PIL import Image


def Pattern(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256) for y in range(height) for x in range(width)])
    return image


def Main(folder):
    out = pathlib.Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    source = Pattern(13, 7)
    cases = {
        "rgb24": source,
        "rgba32": source.convert("RGBA"),
        "palette8": source.quantize(colors=200),
        "mono1": source.convert("1"),
    }
    for name, image in cases.items():
        image.save(out / f"{name}.bmp")
        (out / f"{name}.rgb").write_bytes(Image.open(out / f"{name}.bmp").convert("RGB").tobytes())


if __name__ == "__main__":
    Main(sys.argv[1])
