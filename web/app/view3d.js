// Draws what the engine decided: the layers' faces with their values
// coloured through the display's palette, shaded by the viewer's lights, seen
// through the engine's camera (model coordinates relative to the scene's
// origin are mapped to view space by the camera's matrix; view space is
// then projected as the renderer projects it).
import * as THREE from 'three';
import { geometryPath, valuesPath } from './api.js';
import { decodeChanges, decodeCodes, decodeGeometry, faceNormals } from './buffers.js';
import { viewSize } from './connection.js';

export { decodeChanges, decodeCodes, decodeGeometry, faceNormals };

// Positions arrive as 16-bit numbers over the layer's box (a normalised
// attribute; the mesh's matrix maps them into the box), and each face's
// colour as a 16-bit code: the palette entry the pictures give its value
// (the code's high byte), 0xFFFF where there is none. A face is flat and
// has one colour, so all of it is decided per vertex, as the renderer
// decides it per face (its normal the cross product of its diagonals, in
// the model's space; turned to the eye; the lights' shade), and the
// fragments only take it: a software WebGL pays per pixel.
const vertexShader = `
uniform sampler2D uPalette;
uniform bool uHasValues, uLit;
uniform vec3 uPlain;
uniform float uOpacity;
uniform vec3 uDir0, uDir1;
uniform vec2 uEnabled, uBidir;
uniform mat3 uNormalMatrix;
attribute float aCode;
attribute vec4 aNormal;
flat varying vec4 vColor;
void main() {
  vec4 view = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * view;
  vec4 color = vec4(uPlain, 1.0);
  if (uHasValues) {
    if (aCode > 65534.5) color = vec4(0.50196, 0.50196, 0.50196, 1.0);
    else color = texture2D(uPalette, vec2((floor(aCode / 256.0) + 0.5) / 256.0, 0.5));
  }
  float shade = 1.0;
  if (uLit) {
    vec3 n = normalize(uNormalMatrix * aNormal.xyz);
    // Every point of a plane sees its normal at the same side.
    if ((isOrthographic ? n.z : dot(n, -view.xyz)) < 0.0) n = -n;
    float d0 = dot(n, uDir0), d1 = dot(n, uDir1);
    shade = 0.25;
    if (uEnabled.x > 0.5) shade += 0.55 * (uBidir.x > 0.5 ? abs(d0) : max(0.0, d0));
    if (uEnabled.y > 0.5) shade += 0.2 * (uBidir.y > 0.5 ? abs(d1) : max(0.0, d1));
    shade = min(1.0, shade);
  }
  vColor = vec4(color.rgb * shade, color.a * uOpacity);
}`;

const fragmentShader = `
flat varying vec4 vColor;
void main() {
  gl_FragColor = vColor;
}`;

// Multisampling costs a software WebGL (a machine without a GPU) more than
// the rest of a frame of a large scene: a scene of more faces than this
// when the page first draws is drawn without it.
const MULTISAMPLED_FACES = 100000;

// A layer is drawn in pieces of fewer than 65 535 vertices, so that the
// quadrilaterals' indices are 16-bit (0xFFFF restarts a primitive in WebGL
// 2): one index buffer of the pattern v0 v1 v2, v0 v2 v3 of each face's four
// corners serves every piece of every layer and crosses to the GPU once.
const PIECE_VERTICES = 65532;
let quadIndex = null;
function sharedQuadIndex() {
  if (!quadIndex) {
    const array = new Uint16Array(PIECE_VERTICES / 4 * 6);
    for (let f = 0, o = 0; o < array.length; ++f, o += 6) {
      const base = 4 * f;
      array[o] = base; array[o + 1] = base + 1; array[o + 2] = base + 2;
      array[o + 3] = base; array[o + 4] = base + 2; array[o + 5] = base + 3;
    }
    quadIndex = new THREE.BufferAttribute(array, 1);
  }
  return quadIndex;
}

// Frees a piece's buffers on the GPU, but the shared index.
function release(geometry) {
  if (geometry.index === quadIndex) geometry.setIndex(null);
  geometry.dispose();
}

// The view's rotation of normals, shared by every layer's material.
const normalMatrix = { value: new THREE.Matrix3() };

// The material of every layer's faces (one program, compiled once).
function cellsMaterial() {
  return new THREE.ShaderMaterial({
    vertexShader, fragmentShader, side: THREE.DoubleSide,
    uniforms: {
      uPalette: { value: null }, uHasValues: { value: false }, uLit: { value: false }, uPlain: { value: new THREE.Color() },
      uOpacity: { value: 1 }, uDir0: { value: new THREE.Vector3() }, uDir1: { value: new THREE.Vector3() },
      uEnabled: { value: new THREE.Vector2() }, uBidir: { value: new THREE.Vector2() }, uNormalMatrix: normalMatrix,
    },
  });
}

function rgbOf(packed) {
  return [((packed >> 16) & 255) / 255, ((packed >> 8) & 255) / 255, (packed & 255) / 255];
}

export function cssColor(packed) {
  return '#' + (packed & 0xffffff).toString(16).padStart(6, '0');
}

function rotation(angles) {
  // The engine's order: Rx * Ry * Rz, angles in degrees.
  const [a, b, c] = angles.map((d) => (d * Math.PI) / 180);
  const rx = new THREE.Matrix4().makeRotationX(a);
  const ry = new THREE.Matrix4().makeRotationY(b);
  const rz = new THREE.Matrix4().makeRotationZ(c);
  return rx.multiply(ry).multiply(rz);
}

export class View3D {
  constructor(canvas, viewport) {
    this.canvas = canvas;
    this.viewport = viewport;
    this.renderer = null;  // made with the first scene, which decides its multisampling
    this.scene = new THREE.Scene();
    this.root = new THREE.Group();
    this.root.matrixAutoUpdate = false;
    this.scene.add(this.root);
    this.layers = new Map();  // id -> { pieces, material, geometryVersion, valuesVersion, cells, positions }
    this.camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 1000);
    this.base = new THREE.Matrix4();
    this.preview = { dx: 0, dy: 0, zoom: 1 };
    this.sceneData = null;
    this.axes = null;
  }

  size() {
    return viewSize();
  }

  // Applies a scene answer; `fetchBinary(path)` returns an ArrayBuffer.
  // Resolves with the milliseconds spent waiting for buffers, decoding them
  // and drawing the frame.
  async update(scene, fetchBinary) {
    const spent = { buffers: 0, decode: 0, frame: 0 };
    this.sceneData = scene;
    // Every buffer that changed is asked for at once, so that the server
    // packs the next while the page reads one; they are applied in order.
    const wanted = new Set();
    const fetched = [];
    for (const layer of scene.layers || []) {
      wanted.add(layer.id);
      let entry = this.layers.get(layer.id);
      if (!entry) {
        entry = { pieces: null, geometryVersion: -1, valuesVersion: -1, cells: null, faces: 0 };
        this.layers.set(layer.id, entry);
      }
      const newGeometry = entry.geometryVersion !== layer.geometryVersion;
      // The faces held are named, so that only their changes need come.
      const from = entry.pieces ? entry.geometryVersion : 0;
      fetched.push({
        layer, entry,
        geometry: newGeometry ? fetchBinary(geometryPath(layer, from)) : null,
        values: newGeometry || entry.valuesVersion !== layer.valuesVersion ? fetchBinary(valuesPath(layer)) : null,
      });
    }
    this.prepare(scene);
    for (const { layer, entry, geometry, values } of fetched) {
      // The version the buffer says it is: another client may have moved
      // the layer on since this scene.
      let t = performance.now();
      const [geometryBuffer, valuesBuffer] = [geometry && await geometry, values && await values];
      spent.buffers += performance.now() - t;
      t = performance.now();
      if (geometryBuffer) entry.geometryVersion = this.setGeometry(entry, geometryBuffer);
      if (valuesBuffer) {
        this.setValues(entry, valuesBuffer);
        entry.valuesVersion = layer.valuesVersion;
      }
      spent.decode += performance.now() - t;
      this.style(entry, layer, scene);
      this.place(entry, scene);
    }
    for (const [id, entry] of this.layers) {
      if (!wanted.has(id)) {
        for (const piece of entry.pieces || []) { this.root.remove(piece); release(piece.geometry); }
        entry.material?.dispose();
        this.layers.delete(id);
      }
    }
    this.setAxes(scene);
    this.setWells(scene);
    this.setProfiles(scene);
    this.buildMark();
    this.preview = { dx: 0, dy: 0, zoom: 1 };
    const t = performance.now();
    this.draw();
    spent.frame = performance.now() - t;
    return spent;
  }

  // Makes the renderer for the first scene (its size decides the
  // multisampling) and compiles the faces' shaders: called as soon as the
  // scene is known, while its buffers are still on their way.
  prepare(scene) {
    if (this.renderer) return;
    const t = performance.now();
    const faces = (scene.layers || []).reduce((n, l) => n + (l.faces || 0), 0);
    this.renderer = new THREE.WebGLRenderer({ canvas: this.canvas, antialias: faces <= MULTISAMPLED_FACES, alpha: true,
      preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    const probe = new THREE.Mesh(new THREE.BufferGeometry(), cellsMaterial());
    probe.geometry.setAttribute('position', new THREE.BufferAttribute(new Uint16Array(12), 4, true));
    probe.geometry.setAttribute('aCode', new THREE.BufferAttribute(new Uint16Array(3), 1));
    probe.geometry.setAttribute('aNormal', new THREE.BufferAttribute(new Int16Array(12), 4, true));
    this.renderer.compile(probe, this.camera);
    probe.geometry.dispose();
    this.prepared = performance.now() - t;
  }

  // Marks the picked cell: the outlines of its visible faces, drawn over
  // everything. null clears the mark.
  setMark(mark) {
    // The same cell again (the pick panel follows a new step): update()
    // has marked it on the new faces already; no second frame.
    if (mark && this.mark && mark.display === this.mark.display && mark.cell === this.mark.cell) return;
    this.mark = mark;
    this.buildMark();
    this.draw();
  }

  buildMark() {
    if (this.markLines) { this.root.remove(this.markLines); this.markLines.geometry.dispose(); this.markLines = null; }
    let faces = 0;
    const entry = this.mark && [...this.layers.values()].find((e) => e.layer?.display === this.mark.display &&
      e.layer?.kind === 'cells' && e.cells);
    if (entry) {
      const q = entry.positions;
      const m = entry.matrix.elements;  // a scale and a translation
      const at = (k) => [m[12] + m[0] * q[k] / 65535, m[13] + m[5] * q[k + 1] / 65535, m[14] + m[10] * q[k + 2] / 65535];
      const points = [];
      for (let f = 0; f < entry.faces; ++f) {
        if (entry.cells[f] !== this.mark.cell) continue;
        ++faces;
        for (let c = 0; c < entry.corners; ++c)
          points.push(...at(4 * (f * entry.corners + c)), ...at(4 * (f * entry.corners + (c + 1) % entry.corners)));
      }
      if (points.length) {
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(points), 3));
        const material = new THREE.LineBasicMaterial({ color: 0xffff00, depthTest: false, transparent: true });
        this.markLines = new THREE.LineSegments(geometry, material);
        this.markLines.renderOrder = 10;
        this.root.add(this.markLines);
      }
    }
    document.body.dataset.markedFaces = String(faces);
  }

  // `buffer` is a geometry buffer, or what the page's fetcher read from one
  // ({ geometry }, its normals made).
  setGeometry(entry, buffer) {
    const changes = !buffer.geometry && String.fromCharCode(...new Uint8Array(buffer, 0, 4)) === 'DVZP';
    const { faces, corners, version, low, high, cells, positions, normals: made } = buffer.geometry || (changes
      ? decodeChanges(buffer, { cells: entry.cells, positions: entry.positions, normals: entry.normals })
      : decodeGeometry(buffer));
    entry.changes = changes;
    entry.cells = cells;
    entry.faces = faces;
    entry.corners = corners;
    entry.low = low;
    entry.high = high;
    entry.positions = positions;
    entry.codeArray = new Uint16Array(faces * corners).fill(0xffff);
    const normals = made || faceNormals(positions, faces, corners, low, high);
    entry.normals = normals;
    if (!entry.material) entry.material = cellsMaterial();
    for (const piece of entry.pieces || []) { this.root.remove(piece); release(piece.geometry); }
    entry.pieces = [];
    // Pieces are views of the layer's arrays: nothing is copied.
    const pieceFaces = Math.floor(PIECE_VERTICES / corners);
    for (let first = 0; first < faces; first += pieceFaces) {
      const n = Math.min(pieceFaces, faces - first);
      const [from, to] = [first * corners, (first + n) * corners];
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(positions.subarray(4 * from, 4 * to), 4, true));
      geometry.setAttribute('aNormal', new THREE.BufferAttribute(normals.subarray(4 * from, 4 * to), 4, true));
      geometry.setAttribute('aCode', new THREE.BufferAttribute(entry.codeArray.subarray(from, to), 1));
      // Triangles are drawn as they come; quadrilaterals through the shared index.
      if (corners === 4) {
        geometry.setIndex(sharedQuadIndex());
        geometry.setDrawRange(0, n * 6);
      }
      // The quantised positions lie in the unit box (the layer's box once
      // placed): its sphere bounds them without a pass over millions of them.
      geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(0.5, 0.5, 0.5), Math.sqrt(3) / 2);
      const piece = new THREE.Mesh(geometry, entry.material);
      piece.userData.first = first;
      piece.frustumCulled = false;
      piece.matrixAutoUpdate = false;
      entry.pieces.push(piece);
      this.root.add(piece);
    }
    return version;
  }

  setValues(entry, buffer) {
    const codes = buffer.codes || decodeCodes(buffer);
    entry.codes = codes;
    const out = entry.codeArray;
    const n = entry.corners;
    for (let f = 0, k = 0; f < codes.length; ++f) for (let c = 0; c < n; ++c) out[k++] = codes[f];
    for (const piece of entry.pieces) piece.geometry.getAttribute('aCode').needsUpdate = true;
  }

  // The mesh's matrix: the quantised positions (0 .. 1 once normalised) into
  // the layer's box, relative to the scene's origin.
  place(entry, scene) {
    const origin = scene.origin || [0, 0, 0];
    const size = [0, 1, 2].map((a) => entry.high[a] - entry.low[a]);
    entry.matrix = new THREE.Matrix4().makeScale(size[0], size[1], size[2])
      .setPosition(entry.low[0] - origin[0], entry.low[1] - origin[1], entry.low[2] - origin[2]);
    for (const piece of entry.pieces) {
      piece.matrix.copy(entry.matrix);
      piece.matrixWorldNeedsUpdate = true;
    }
  }

  style(entry, layer, scene) {
    const material = entry.material;
    const u = material.uniforms;
    const p = layer.palette;
    const table = new Uint8Array(p.table);
    if (!u.uPalette.value) {
      u.uPalette.value = new THREE.DataTexture(table, 256, 1, THREE.RGBAFormat);
      u.uPalette.value.magFilter = u.uPalette.value.minFilter = THREE.NearestFilter;
    } else {
      u.uPalette.value.image.data.set(table);
    }
    u.uPalette.value.needsUpdate = true;
    u.uHasValues.value = layer.hasValues;
    u.uPlain.value.setRGB(...rgbOf(layer.plainColor));
    u.uOpacity.value = layer.opacity;
    const lights = scene.lights;
    u.uLit.value = lights.on && layer.shading === 4;
    u.uDir0.value.fromArray(lights.lights[0].direction);
    u.uDir1.value.fromArray(lights.lights[1].direction);
    u.uEnabled.value.set(+lights.lights[0].enabled, +lights.lights[1].enabled);
    u.uBidir.value.set(+lights.lights[0].bidirectional, +lights.lights[1].bidirectional);
    let opaque = layer.opacity >= 1;
    for (let k = 3; k < p.table.length; k += 4) if (p.table[k] !== 255) opaque = false;
    material.transparent = !opaque;
    material.depthWrite = opaque;
    material.wireframe = layer.shading === 1;
    // A wireframe is made from the whole index: a piece drawn so that
    // draws fewer faces than the index holds gets one of its own length.
    if (layer.shading === 1) {
      for (const piece of entry.pieces) {
        const geometry = piece.geometry;
        if (geometry.index === quadIndex && geometry.drawRange.count < quadIndex.count)
          geometry.setIndex(new THREE.BufferAttribute(quadIndex.array.slice(0, geometry.drawRange.count), 1));
      }
    }
    material.needsUpdate = true;
    for (const piece of entry.pieces) piece.visible = layer.visible;
    entry.visible = layer.visible;
    entry.layer = layer;
  }

  setAxes(scene) {
    if (this.axes) { this.root.remove(this.axes); this.axes.geometry.dispose(); this.axes = null; }
    const layer = (scene.layers || []).find((l) => l.axes);
    if (!layer) return;
    // The engine's three axes from the box's deepest corner; their ticks
    // and names are texts of the overlay.
    const pts = [];
    for (const end of layer.axes.ends) pts.push(...layer.axes.origin, ...end);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(pts, 3));
    const color = new THREE.Color(...rgbOf(layer.axes.font.color));
    this.axes = new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color }));
    this.axes.frustumCulled = false;
    this.root.add(this.axes);
  }

  // The engine's profile bars: one quad each in its colour and opacity
  // (two triangles), drawn after the opaque cells.
  setProfiles(scene) {
    if (this.profiles) {
      this.root.remove(this.profiles);
      this.profiles.traverse((o) => { o.geometry?.dispose(); o.material?.dispose(); });
      this.profiles = null;
    }
    this.profileTexts = [];
    const group = new THREE.Group();
    for (const layer of scene.layers || []) {
      if (!layer.profiles) continue;
      for (const bar of layer.profiles.bars) {
        const [a, b, c, d] = bar.corners;
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.Float32BufferAttribute([...a, ...b, ...c, ...a, ...c, ...d], 3));
        const material = new THREE.MeshBasicMaterial({ color: new THREE.Color(...rgbOf(bar.colour)), side: THREE.DoubleSide,
          transparent: bar.opacity < 1, opacity: bar.opacity, depthWrite: bar.opacity >= 1 });
        group.add(new THREE.Mesh(geometry, material));
        const rim = new THREE.BufferGeometry();
        rim.setAttribute('position', new THREE.Float32BufferAttribute([...a, ...b, ...b, ...c, ...c, ...d, ...d, ...a], 3));
        const dark = rgbOf(bar.colour).map((v) => v / 2);
        group.add(new THREE.LineSegments(rim, new THREE.LineBasicMaterial({ color: new THREE.Color(...dark) })));
      }
      const { font, rise } = layer.profiles;
      this.profileTexts.push(...layer.profiles.texts.map((text) => ({ ...text, font, rise })));
    }
    group.traverse((o) => { o.frustumCulled = false; });
    this.profiles = group;
    this.root.add(group);
  }

  setWells(scene) {
    if (this.wells) {
      this.root.remove(this.wells);
      this.wells.traverse((o) => o.geometry && o.geometry.dispose());
      this.wells = null;
    }
    this.wellHeads = [];
    const group = new THREE.Group();
    const [low, high] = scene.box || [[0, 0, 0], [1, 1, 1]];
    const span = Math.hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    for (const layer of scene.layers || []) {
      if (!layer.wells) continue;
      for (const well of layer.wells.wells) {
        const colour = new THREE.Color(...rgbOf(well.colour));
        const line = new THREE.BufferGeometry();
        line.setAttribute('position', new THREE.Float32BufferAttribute(well.path.flat(), 3));
        group.add(new THREE.Line(line, new THREE.LineBasicMaterial({ color: colour })));
        // As in the pictures, the path below the column's top and its
        // perforations show through opaque cells: dashed, over everything.
        const through = new THREE.BufferGeometry();
        through.setAttribute('position', new THREE.Float32BufferAttribute(well.path.slice(1).flat(), 3));
        const dash = Math.max(1e-6, span / 150);
        const dashed = new THREE.Line(through, new THREE.LineDashedMaterial({ color: colour, dashSize: dash, gapSize: dash,
          depthTest: false, transparent: true }));
        dashed.computeLineDistances();
        dashed.renderOrder = 2;
        group.add(dashed);
        if (well.perforations.length) {
          const points = new THREE.BufferGeometry();
          points.setAttribute('position', new THREE.Float32BufferAttribute(well.perforations.flatMap((p) => p.at), 3));
          group.add(new THREE.Points(points, new THREE.PointsMaterial({ color: colour, size: 6, sizeAttenuation: false })));
          const seen = new THREE.Points(points, new THREE.PointsMaterial({ color: colour, size: 4, sizeAttenuation: false,
            depthTest: false, transparent: true, opacity: 0.8 }));
          seen.renderOrder = 2;
          group.add(seen);
        }
        this.wellHeads.push({ at: well.path[0], label: well.label, status: well.status,
          labelAt: well.labelAt, labelLeader: well.labelLeader, labelFont: layer.wells.labelFont,
          showLabel: layer.wells.showLabels, showStatus: layer.wells.showStatus });
      }
    }
    group.traverse((o) => { o.frustumCulled = false; });
    this.wells = group;
    this.root.add(group);
  }

  // Window position of a point in the scene's model coordinates.
  project(local) {
    const [w, h] = this.size();
    const v = new THREE.Vector3(...local).applyMatrix4(this.root.matrix).project(this.camera);
    return [(v.x + 1) / 2 * w, (1 - v.y) / 2 * h];
  }

  // The engine's matrix, with the gesture in progress applied on top the
  // way the engine will apply its rotation: about view x, and about the
  // world's vertical.
  currentMatrix() {
    const cam = this.sceneData.camera;
    const m = new THREE.Matrix4().fromArray(cam.matrix);
    if (!this.preview.dx && !this.preview.dy) return m;
    const r = rotation(cam.rotation);
    const rInv = r.clone().transpose();
    const pivot = new THREE.Vector3().fromArray(cam.pivot || [0, 0, 0]);
    const d = new THREE.Matrix4().makeTranslation(pivot.x, pivot.y, pivot.z)
      .multiply(new THREE.Matrix4().makeRotationX((this.preview.dy * Math.PI) / 180))
      .multiply(r)
      .multiply(new THREE.Matrix4().makeRotationZ((this.preview.dx * Math.PI) / 180))
      .multiply(rInv)
      .multiply(new THREE.Matrix4().makeTranslation(-pivot.x, -pivot.y, -pivot.z));
    return d.multiply(m);
  }

  draw() {
    if (!this.renderer) return;
    const [w, h] = this.size();
    // Setting a canvas's size, even to the one it has, may make its
    // drawing buffer again.
    if (this.canvas.width !== w || this.canvas.height !== h) this.renderer.setSize(w, h, false);
    if (!this.sceneData || !this.sceneData.camera) { this.renderer.clear(); return; }
    const cam = this.sceneData.camera;
    // The engine's fit is for its window size; a window of another size
    // keeps the engine's pixels per unit.
    const pixels = cam.pixelsPerUnit * this.preview.zoom;
    if (cam.perspective) {
      if (!(this.camera instanceof THREE.PerspectiveCamera)) this.camera = new THREE.PerspectiveCamera();
      this.camera.fov = (2 * Math.atan(h / (2 * cam.eye * pixels)) * 180) / Math.PI;
      this.camera.aspect = w / h;
      this.camera.near = cam.eye * 0.02;
      this.camera.far = cam.eye * 20 + 100;
      this.camera.position.set(0, 0, cam.eye);
    } else {
      if (!(this.camera instanceof THREE.OrthographicCamera)) this.camera = new THREE.OrthographicCamera();
      this.camera.left = -w / 2 / pixels; this.camera.right = w / 2 / pixels;
      this.camera.top = h / 2 / pixels; this.camera.bottom = -h / 2 / pixels;
      this.camera.near = 0.01; this.camera.far = 2000;
      this.camera.position.set(0, 0, 1000);
    }
    this.camera.lookAt(this.camera.position.x, this.camera.position.y, this.camera.position.z - 1);
    // The engine may place the view's middle off the window's (a legend to
    // keep clear of).
    const [ox, oy] = cam.offset || [0, 0];
    if (ox || oy) this.camera.setViewOffset(w, h, -ox, -oy, w, h);
    else this.camera.clearViewOffset();
    this.camera.updateProjectionMatrix();
    this.camera.updateMatrixWorld();
    this.root.matrix.copy(this.currentMatrix());
    this.root.matrixWorldNeedsUpdate = true;
    // The camera looks along its axis unturned: the view's rotation of the
    // model's normals is the scene's matrix's.
    normalMatrix.value.getNormalMatrix(this.root.matrix);
    this.renderer.render(this.scene, this.camera);
  }

  // Waits until the frame drawn is in the canvas's pixels (reading one of
  // them makes the GPU finish its work), for the benchmarks.
  finish() {
    if (!this.renderer) return;
    const gl = this.renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  }

  // The layer and cell under a window position, or null.
  pick(x, y) {
    const [w, h] = this.size();
    const ray = new THREE.Raycaster();
    ray.setFromCamera(new THREE.Vector2((x / w) * 2 - 1, -(y / h) * 2 + 1), this.camera);
    const pieces = [...this.layers.values()].filter((e) => e.pieces && e.visible).flatMap((e) => e.pieces);
    const hits = ray.intersectObjects(pieces, false);
    if (!hits.length) return null;
    const hit = hits[0];
    for (const [id, entry] of this.layers) {
      if (!entry.pieces?.includes(hit.object)) continue;
      const face = hit.object.userData.first + (entry.corners === 4 ? Math.floor(hit.faceIndex / 2) : hit.faceIndex);
      const local = this.root.worldToLocal(hit.point.clone());
      return { layer: id, display: entry.layer.display, face, cell: entry.cells[face], local: local.toArray() };
    }
    return null;
  }
}
