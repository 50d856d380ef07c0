// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas (part of the page side; see web_host.js). Its backing store is the canvas's size in device
// pixels (ResizeObserver's device-pixel box where the browser gives it, else the CSS size times the
// rounded devicePixelRatio), at most maxW x maxH (CSS scales a larger canvas up), and the picture is the
// module's own drawing at that size: each refresh that changed something copies the rectangle that
// changed (or all of it, when that is more than half), straight from the module's memory.
function makeIntroCanvas(canvas, {maxW = 1920, maxH = 1440} = {}) {
  const context = canvas.getContext('2d', {alpha: false});
  let deviceW = 0;
  let deviceH = 0;
  let resized = true;
  let image = null;

  function setDeviceSize(w, h) {
    const scale = Math.min(1, maxW / w, maxH / h);
    const storeW = Math.max(1, Math.round(w * scale));
    const storeH = Math.max(1, Math.round(h * scale));
    if (storeW !== deviceW || storeH !== deviceH) {
      deviceW = storeW;
      deviceH = storeH;
      resized = true;
    }
  }
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box) {
        setDeviceSize(box.inlineSize, box.blockSize);
      } else {
        const ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
        setDeviceSize(Math.round(entry.contentRect.width * ratio), Math.round(entry.contentRect.height * ratio));
      }
    }
  });
  try {
    observer.observe(canvas, {box: 'device-pixel-content-box'});
  } catch {
    observer.observe(canvas);
  }
  {
    const box = canvas.getBoundingClientRect();
    const ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
    setDeviceSize(Math.round(box.width * ratio) || 640, Math.round(box.height * ratio) || 480);
  }

  // The size to draw at, and whether everything must be drawn (the size changed since).
  function size() {
    const whole = resized;
    resized = false;
    return {width: deviceW, height: deviceH, whole};
  }

  // The module's backing store (width x height RGBA pixels at pointer): the rectangle x, y, w, h to the canvas.
  function put(pointer, width, height, x, y, w, h) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const bytes = width * height * 4;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.pointer !== pointer || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, bytes), width, height);
      image.pointer = pointer;
    }
    if (w <= 0 || h <= 0) return;
    // A put of part of the canvas keeps the rest, which Firefox does by copying the whole canvas first
    // (the compositor still holds the last picture), so a rectangle of more than half of it goes whole.
    if (2 * w * h > width * height) {
      context.putImageData(image, 0, 0);
    } else {
      context.putImageData(image, 0, 0, x, y, w, h);
    }
  }

  return {size, put, stop: () => observer.disconnect()};
}
