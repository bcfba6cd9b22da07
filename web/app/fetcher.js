// A worker that fetches the first scene's buffers and reads them, faces'
// normals and all, while the page's main thread reads three.js and makes
// the renderer (a response body is read on the thread that asked for it, so
// on the main thread its transfer waited for that work). The arrays are
// handed over, not copied.
import { decodeCodes, decodeGeometry, faceNormals } from './buffers.js';

self.onmessage = async ({ data: { path, kind, token } }) => {
  try {
    const response = await fetch(path, { headers: { Authorization: `Bearer ${token}` } });
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    const buffer = await response.arrayBuffer();
    if (kind === 'geometry') {
      const geometry = decodeGeometry(buffer);
      geometry.normals = faceNormals(geometry.positions, geometry.faces, geometry.corners, geometry.low, geometry.high);
      self.postMessage({ path, geometry }, [geometry.cells.buffer, geometry.positions.buffer, geometry.normals.buffer]);
    } else {
      const codes = decodeCodes(buffer);
      self.postMessage({ path, codes }, [codes.buffer]);
    }
  } catch (error) {
    self.postMessage({ path, error: String(error?.message || error) });
  }
};
