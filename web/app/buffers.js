// The page's binary buffers (docs/serve-protocol.md) read into arrays, and
// the faces' normals made from them: plain code, without three.js, so that
// the first buffers can be read off the page's main thread (fetcher.js).

// The corners' positions from their differences (three 16-bit numbers
// each, summed modulo 2^16), four numbers a corner, the fourth 0: a WebGL
// over Vulkan converts an attribute of three 16-bit numbers to floats before
// drawing, which costs a first picture at 10 M cells a quarter of a second.
function corners4(differences) {
  const out = new Uint16Array(differences.length / 3 * 4);
  let x = 0, y = 0, z = 0;
  for (let i = 0, o = 0; i < differences.length; i += 3, o += 4) {
    x = (x + differences[i]) & 0xffff; y = (y + differences[i + 1]) & 0xffff; z = (z + differences[i + 2]) & 0xffff;
    out[o] = x; out[o + 1] = y; out[o + 2] = z;
  }
  return out;
}

// Reads a "DVZQ" geometry buffer (docs/serve-protocol.md): the box, the
// cells and the positions (four numbers a corner, corners4).
export function decodeGeometry(buffer) {
  if (String.fromCharCode(...new Uint8Array(buffer, 0, 4)) !== 'DVZQ') throw new Error('bad geometry buffer');
  const [faces, corners, version] = new Uint32Array(buffer, 4, 3);
  const box = new Float64Array(buffer, 16, 6);
  const cells = new Uint32Array(buffer.slice(64, 64 + 4 * faces));
  for (let f = 1; f < faces; ++f) cells[f] += cells[f - 1];  // modulo 2^32, as a Uint32Array keeps it
  const positions = corners4(new Uint16Array(buffer, 64 + 4 * faces, 3 * corners * faces));
  return { faces, corners, version, low: [box[0], box[1], box[2]], high: [box[3], box[4], box[5]], cells, positions };
}

// Reads a "DVZP" buffer, the changes from the faces `before` holds (cells
// and quantised positions, and their normals when it has them): runs of
// faces kept from it, and faces added. The box is that of the faces held.
export function decodeChanges(buffer, before) {
  if (String.fromCharCode(...new Uint8Array(buffer, 0, 4)) !== 'DVZP') throw new Error('bad geometry changes');
  const [faces, corners] = new Uint32Array(buffer, 4, 2);
  const box = new Float64Array(buffer, 16, 6);
  const [runs, added, version] = new Uint32Array(buffer, 64, 3);
  const spans = new Uint32Array(buffer, 80, 2 * runs);
  const numbers = corners * 3;
  let at = 80 + 8 * runs;
  const addedCells = new Uint32Array(buffer.slice(at, at + 4 * added));
  for (let f = 1; f < added; ++f) addedCells[f] += addedCells[f - 1];
  at += 4 * added;
  const addedPositions = corners4(new Uint16Array(buffer, at, numbers * added));
  const low = [box[0], box[1], box[2]], high = [box[3], box[4], box[5]];
  const addedNormals = before.normals ? faceNormals(addedPositions, added, corners, low, high) : null;
  const cells = new Uint32Array(faces), positions = new Uint16Array(faces * corners * 4);
  const normals = before.normals ? new Int16Array(faces * corners * 4) : undefined;
  for (let r = 0, f = 0, a = 0; r < runs; ++r) {
    const first = spans[2 * r], n = spans[2 * r + 1];
    const isAdded = first === 0xffffffff;
    const [fromCells, fromPositions, fromNormals, from] = isAdded
      ? [addedCells, addedPositions, addedNormals, a] : [before.cells, before.positions, before.normals, first];
    cells.set(fromCells.subarray(from, from + n), f);
    positions.set(fromPositions.subarray(4 * corners * from, 4 * corners * (from + n)), 4 * corners * f);
    if (normals) normals.set(fromNormals.subarray(4 * corners * from, 4 * corners * (from + n)), 4 * corners * f);
    if (isAdded) a += n;
    f += n;
  }
  return { faces, corners, version, low, high, cells, positions, normals };
}

// Reads a "DVZC" buffer: one colour code per face.
export function decodeCodes(buffer) {
  if (String.fromCharCode(...new Uint8Array(buffer, 0, 4)) !== 'DVZC') throw new Error('bad colour buffer');
  const count = new Uint32Array(buffer, 4, 1)[0];
  return new Uint16Array(buffer.slice(8, 8 + 2 * count));
}

// Each face's normal in the model's space, on every corner (16-bit
// normalised, and a fourth number 0, as the positions): the cross product
// of its diagonals (of its first two edges for a triangle), its quantised
// positions (four numbers a corner) scaled by the layer's box.
export function faceNormals(positions, faces, corners, low, high) {
  const [sx, sy, sz] = [0, 1, 2].map((a) => high[a] - low[a]);
  const out = new Int16Array(faces * corners * 4);
  const q = positions;
  for (let f = 0; f < faces; ++f) {
    const k = f * corners * 4;
    let ax, ay, az, bx, by, bz;
    if (corners === 4) {
      ax = q[k + 8] - q[k]; ay = q[k + 9] - q[k + 1]; az = q[k + 10] - q[k + 2];
      bx = q[k + 12] - q[k + 4]; by = q[k + 13] - q[k + 5]; bz = q[k + 14] - q[k + 6];
    } else {
      ax = q[k + 4] - q[k]; ay = q[k + 5] - q[k + 1]; az = q[k + 6] - q[k + 2];
      bx = q[k + 8] - q[k]; by = q[k + 9] - q[k + 1]; bz = q[k + 10] - q[k + 2];
    }
    ax *= sx; ay *= sy; az *= sz; bx *= sx; by *= sy; bz *= sz;
    let nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
    // A face of no area draws no pixel; it is given some direction.
    if (length > 0) { const scale = 32767 / length; nx *= scale; ny *= scale; nz *= scale; }
    else { nx = 0; ny = 0; nz = 32767; }
    for (let c = 0, o = k; c < corners; ++c, o += 4) { out[o] = nx; out[o + 1] = ny; out[o + 2] = nz; }
  }
  return out;
}
