// The page script of corvane-view: reads the scene that the tool put into the page and draws
// the complex with three.js. Bundled with the library into one inline script at build time.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

// One colour per dimension, with hues far apart so each stays recognisable when blended.
const DIMENSION_COLOURS = ['#ffc21a', '#2f9bff', '#ff3d6e', '#2fd672', '#b36bff', '#ff7f2a',
  '#1fe0e0', '#e05cc0'];
const FACE_OPACITY = 0.3;
const CLOUD_OPACITY = 0.35;
const SMOOTH_LINES_UP_TO = 200000;
const NAMES = ['landmarks', 'edges', 'triangles', 'tetrahedra'];

function dimensionColour(d) {
  return DIMENSION_COLOURS[d % DIMENSION_COLOURS.length];
}

function dimensionName(d) {
  return d < NAMES.length ? NAMES[d] : `${d}-simplices`;
}

function decodeBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The tool writes little-endian bytes, which is what every browser's typed arrays use.
function decodeFloats(base64) {
  return new Float32Array(decodeBytes(base64).buffer);
}

function decodeOrdinals(base64) {
  return new Uint32Array(decodeBytes(base64).buffer);
}

function decodeDoubles(base64) {
  return new Float64Array(decodeBytes(base64).buffer);
}

function formatCount(n) {
  return n.toLocaleString('en-US');
}

function element(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  Object.assign(node, properties);
  for (const child of children) node.append(child);
  return node;
}

function pointSize(count, largest) {
  return Math.max(2, Math.min(largest, largest + 2 - Math.log10(Math.max(count, 1))));
}

function landmarkPoints(positions, count) {
  const material = new THREE.PointsMaterial({
    color: dimensionColour(0), size: pointSize(count, 7), sizeAttenuation: false,
  });
  const points = new THREE.Points(positions, material);
  points.renderOrder = 3;
  return points;
}

function edgeLines(positions, edges) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', positions.getAttribute('position'));
  geometry.setIndex(new THREE.BufferAttribute(edges, 1));
  const material = new THREE.LineBasicMaterial({ color: dimensionColour(1) });
  const lines = new THREE.LineSegments(geometry, material);
  lines.renderOrder = 2;
  return lines;
}

// One mesh per group of triangles that share their highest coface's dimension `top`.
function faceMeshes(positions, triangles, trianglesByTop) {
  const meshes = [];
  let start = 0;
  trianglesByTop.forEach((count, offset) => {
    const end = start + 3 * count;
    if (count > 0) {
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', positions.getAttribute('position'));
      geometry.setIndex(new THREE.BufferAttribute(triangles.subarray(start, end), 1));
      const material = new THREE.MeshBasicMaterial({
        transparent: true, opacity: FACE_OPACITY, side: THREE.DoubleSide, depthWrite: false,
      });
      const mesh = new THREE.Mesh(geometry, material);
      mesh.renderOrder = 1;
      meshes.push({ top: offset + 2, mesh });
    }
    start = end;
  });
  return meshes;
}

// The frame the scene is drawn in: centred on the middle of every finite coordinate and
// scaled to a radius of 1. The renderer computes in single precision, where coordinates near
// the edge of the float range (about 1e38) overflow and nothing is drawn; the frame is found
// and applied in double precision, so every finite coordinate draws.
function sceneFrame(arrays) {
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (const array of arrays) {
    for (let i = 0; i < array.length; i++) {
      const axis = i % 3;
      if (!Number.isFinite(array[i])) continue;
      low[axis] = Math.min(low[axis], array[i]);
      high[axis] = Math.max(high[axis], array[i]);
    }
  }
  if (!(low[0] <= high[0])) return { centre: [0, 0, 0], scale: 1 };
  const centre = low.map((l, axis) => l / 2 + high[axis] / 2);
  const radius = Math.hypot(...low.map((l, axis) => high[axis] / 2 - l / 2));
  return { centre, scale: radius > 0 ? 1 / radius : 1 };
}

function intoFrame(array, frame) {
  for (let i = 0; i < array.length; i++) array[i] = (array[i] - frame.centre[i % 3]) * frame.scale;
}

// Each input point takes the colour of its nearest landmark's cell: hues a golden angle
// apart, so neighbouring cells rarely look alike.
function cloudPoints(cloud, positions) {
  const nearest = decodeOrdinals(cloud.nearest);
  const colours = new Float32Array(positions.length);
  const colour = new THREE.Color();
  for (let i = 0; i < nearest.length; i++) {
    colour.setHSL((nearest[i] * 0.6180339887) % 1, 0.5, 0.6);
    colours.set([colour.r, colour.g, colour.b], 3 * i);
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
  const material = new THREE.PointsMaterial({
    size: 2, sizeAttenuation: false, vertexColors: true, transparent: true,
    opacity: CLOUD_OPACITY, depthWrite: false,
  });
  const points = new THREE.Points(geometry, material);
  points.renderOrder = 0;
  return points;
}

function captionNotes(scene) {
  const notes = [];
  if (scene.placement === 'principal-axes') {
    notes.push(`The landmarks lie in R^${scene.coordinateCount}: shown projected on their three principal axes.`);
  } else if (scene.placement === 'force-layout') {
    notes.push('The graph has no coordinates: the landmarks are placed by a force-directed layout of the edges.');
  }
  if (scene.cloud) {
    const { total, shown } = scene.cloud;
    notes.push(shown < total
      ? `Input points thinned: ${formatCount(shown)} of ${formatCount(total)} shown, each coloured like its nearest landmark.`
      : `Input points: ${formatCount(total)}, each coloured like its nearest landmark.`);
  }
  return notes;
}

function fillCaption(scene) {
  const caption = document.getElementById('caption');
  const counts = scene.simplexCounts.map((n, d) => `${d}: ${formatCount(n)}`).join(', ');
  caption.append(
    element('h1', { textContent: scene.title }),
    element('p', { textContent: `Simplices by dimension: ${counts || 'none'}` }),
    element('p', { textContent: `Betti numbers over Z/2: ${scene.betti.join(', ') || 'none'}${
      scene.betti.length > 1 ? ' (the last, of the top dimension, is not meaningful)' : ''}` }));
  for (const note of captionNotes(scene)) {
    caption.append(element('p', { className: 'note', textContent: note }));
  }
}

// ---- Persistence: the complex at a scale, its Betti numbers and the diagram ----

// Sorts `size` ordinals per simplex by birth, each group of simplices on its own, so that the
// simplices born by a scale are the first ones of their group.
function sortByBirth(ordinals, births, size, groups) {
  const sortedOrdinals = new Uint32Array(ordinals.length);
  const sortedBirths = new Float64Array(births.length);
  let start = 0;
  for (const count of groups) {
    const order = Array.from({ length: count }, (_, k) => start + k);
    order.sort((a, b) => births[a] - births[b] || a - b);
    order.forEach((from, k) => {
      sortedBirths[start + k] = births[from];
      sortedOrdinals.set(ordinals.subarray(size * from, size * (from + 1)), size * (start + k));
    });
    start += count;
  }
  return { ordinals: sortedOrdinals, births: sortedBirths };
}

// How many of the ascending `births` from `start` on, `count` of them, are at most `scale`.
function bornBy(births, start, count, scale) {
  let low = start;
  let high = start + count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (births[middle] <= scale) low = middle + 1; else high = middle;
  }
  return low - start;
}

function bettiAt(pairs, scale) {
  return pairs.map((dimension) => dimension.filter(
    ([birth, death]) => birth <= scale && (death === null || scale < death)).length);
}

const DIAGRAM_SIZE = 220;

const MARK_COLOUR = '#e6e8ee';

// The persistence diagram: a point (birth, death) per class, never-dying classes on the top
// edge, and the scale's lines: the classes alive at it lie above and left of their corner.
// Each mark is a labelled scale drawn as a dashed vertical line.
function drawDiagram(canvas, pairs, largest, scale, marks) {
  const context = canvas.getContext('2d');
  const margin = 16;
  const span = DIAGRAM_SIZE - 2 * margin;
  const at = (value) => margin + (Math.min(value, largest) / largest) * span;
  context.clearRect(0, 0, DIAGRAM_SIZE, DIAGRAM_SIZE);
  context.strokeStyle = '#454b60';
  context.beginPath();
  context.moveTo(margin, DIAGRAM_SIZE - margin);
  context.lineTo(DIAGRAM_SIZE - margin, margin);
  context.moveTo(at(scale), DIAGRAM_SIZE - margin);
  context.lineTo(at(scale), margin);
  context.moveTo(margin, DIAGRAM_SIZE - at(scale));
  context.lineTo(DIAGRAM_SIZE - margin, DIAGRAM_SIZE - at(scale));
  context.stroke();
  context.save();
  context.strokeStyle = MARK_COLOUR;
  context.fillStyle = MARK_COLOUR;
  context.setLineDash([4, 3]);
  context.font = '11px system-ui, sans-serif';
  context.textAlign = 'right';
  marks.forEach(({ label, value }, k) => {
    context.beginPath();
    context.moveTo(at(value), DIAGRAM_SIZE - margin);
    context.lineTo(at(value), margin);
    context.stroke();
    // Left of its line and a row apart, so marks close together stay readable.
    context.fillText(label, at(value) - 3, margin + 12 * (k + 1));
  });
  context.restore();
  pairs.forEach((dimension, d) => {
    context.fillStyle = dimensionColour(d);
    for (const [birth, death] of dimension) {
      const y = death === null ? margin : DIAGRAM_SIZE - at(death);
      context.fillRect(at(birth) - 2, y - 2, 4, 4);
    }
  });
}

// The scales a reading of the Betti numbers was made at, in the diagram's terms.
function readoutMarks(readout) {
  return readout ? [{ label: 'epsilon', value: readout.epsilon }, { label: 'reach', value: readout.reach }] : [];
}

function scalePanel(scales, largest, marks, onScale) {
  const slider = element('input', {
    type: 'range', id: 'scale', min: 0, max: largest, step: 'any', value: largest,
  });
  const value = element('p', { id: 'scale-value' });
  const betti = element('p', { id: 'scale-betti' });
  const diagram = element('canvas', { id: 'diagram', width: DIAGRAM_SIZE, height: DIAGRAM_SIZE });
  const panel = element('div', { id: 'scales', className: 'panel' }, [
    element('p', { textContent: `Persistence diagram (${scales.kind === 'weight' ? 'edge weights' : 'Euclidean lengths'}); the top dimension's classes never die for want of higher simplices.`, className: 'note' }),
    diagram, slider, value, betti]);
  for (const { label, value: at } of marks) {
    const button = element('button', { id: `scale-${label}`, textContent: `At ${label}` });
    button.addEventListener('click', () => {
      slider.value = at;
      update();
    });
    panel.append(button, ' ');
  }
  function update() {
    const scale = Number(slider.value);
    value.textContent = `Scale: ${scale.toPrecision(6)}`;
    const numbers = bettiAt(scales.pairs, scale);
    betti.textContent = `Betti numbers at this scale: ${numbers.join(', ')} (the last, of the top dimension ${scales.top}, is not meaningful)`;
    drawDiagram(diagram, scales.pairs, largest, scale, marks);
    onScale(scale);
  }
  slider.addEventListener('input', update);
  return { panel, update };
}

// What corvane-topology read off the runs: per dimension the answer, whether it holds or is
// doubtful and why, then how the parameters were chosen.
function readoutPanel(readout) {
  const panel = element('div', { id: 'readout', className: 'panel' }, [
    element('h2', { textContent: 'Betti numbers read without parameters' })]);
  readout.answers.forEach(({ betti, doubtful, evidence }, d) => {
    panel.append(
      element('p', { className: doubtful ? 'answer doubtful' : 'answer', textContent:
        `betti[${d}] = ${betti}: ${doubtful ? 'doubtful' : 'holds'}` }),
      element('p', { className: 'note', textContent: evidence }));
  });
  for (const note of readout.notes) panel.append(element('p', { className: 'note', textContent: note }));
  return panel;
}

function toggle(id, colour, text, onChange) {
  const box = element('input', { type: 'checkbox', checked: true, id });
  box.addEventListener('change', () => onChange(box.checked));
  const swatch = element('span', { className: 'swatch' });
  swatch.style.background = colour;
  return element('label', { htmlFor: id }, [box, swatch, text]);
}

function main() {
  const scene = JSON.parse(document.getElementById('corvane-scene').textContent);
  document.title = `${scene.title} - corvane-view`;
  fillCaption(scene);
  if (scene.readout) document.body.append(readoutPanel(scene.readout));

  const canvas = document.getElementById('view');
  // Multisampling costs a software renderer several times the drawing of a large complex,
  // where the lines are too dense for their jagged edges to show.
  const simplicesDrawn = scene.simplexCounts.reduce((sum, n) => sum + n, 0);
  const renderer = new THREE.WebGLRenderer({
    canvas, antialias: simplicesDrawn < SMOOTH_LINES_UP_TO, preserveDrawingBuffer: true,
  });
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.setSize(window.innerWidth, window.innerHeight, false);
  renderer.setClearColor('#14161c');

  const world = new THREE.Scene();
  const landmarkPositions = decodeFloats(scene.landmarks);
  const cloudPositions = scene.cloud ? decodeFloats(scene.cloud.positions) : new Float32Array(0);
  const frame = sceneFrame([landmarkPositions, cloudPositions]);
  intoFrame(landmarkPositions, frame);
  intoFrame(cloudPositions, frame);
  const positions = new THREE.BufferGeometry();
  positions.setAttribute('position', new THREE.BufferAttribute(landmarkPositions, 3));
  const landmarkCount = positions.getAttribute('position').count;

  let edges = decodeOrdinals(scene.edges);
  let triangles = decodeOrdinals(scene.triangles);
  const scales = scene.scales;
  let edgeBirths = null;
  let triangleBirths = null;
  if (scales) {
    const sortedEdges = sortByBirth(edges, decodeDoubles(scales.edgeBirths), 2, [edges.length / 2]);
    const sortedTriangles = sortByBirth(triangles, decodeDoubles(scales.triangleBirths), 3,
      scene.trianglesByTop);
    ({ ordinals: edges, births: edgeBirths } = sortedEdges);
    ({ ordinals: triangles, births: triangleBirths } = sortedTriangles);
  }
  const layers = [];  // layers[d]: the objects drawn for dimension d (faces apart)
  layers[0] = landmarkPoints(positions, landmarkCount);
  if (scene.simplexCounts.length > 1) layers[1] = edgeLines(positions, edges);
  const faces = faceMeshes(positions, triangles, scene.trianglesByTop);
  for (const layer of layers) if (layer) world.add(layer);
  for (const { mesh } of faces) world.add(mesh);
  const cloud = scene.cloud ? cloudPoints(scene.cloud, cloudPositions) : null;
  if (cloud) world.add(cloud);

  const shown = scene.simplexCounts.map(() => true);
  // A face group is drawn in the colour of the highest shown dimension it belongs to.
  function updateFaces() {
    for (const { top, mesh } of faces) {
      let colourOf = -1;
      for (let d = 2; d <= top; d++) if (shown[d]) colourOf = d;
      mesh.visible = colourOf >= 0;
      if (colourOf >= 0) mesh.material.color.set(dimensionColour(colourOf));
    }
  }
  updateFaces();

  const bounds = new THREE.Box3().setFromBufferAttribute(positions.getAttribute('position'));
  if (cloud) bounds.union(new THREE.Box3().setFromBufferAttribute(cloud.geometry.getAttribute('position')));
  const centre = bounds.isEmpty() ? new THREE.Vector3() : bounds.getCenter(new THREE.Vector3());
  const radius = bounds.isEmpty() ? 1 : Math.max(bounds.getSize(new THREE.Vector3()).length() / 2, 1e-6);
  const camera = new THREE.PerspectiveCamera(45, window.innerWidth / window.innerHeight, radius / 100, radius * 100);
  // The third axis points up, as in most pictures of data, and the view looks down on it
  // slantwise, so a flat shape still shows its depth.
  camera.up.set(0, 0, 1);
  camera.position.copy(centre).add(new THREE.Vector3(0.55, -1, 0.8).normalize().multiplyScalar(radius * 2.6));
  camera.lookAt(centre);

  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(centre);
  controls.update();
  controls.saveState();

  let pending = false;
  function render() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      renderer.render(world, camera);
    });
  }
  controls.addEventListener('change', render);
  // The canvas's own size, not the window's resize events: a page inside a frame (a notebook's
  // output) may get its size only after this script ran, with no resize event to say so.
  new ResizeObserver(() => {
    camera.aspect = window.innerWidth / window.innerHeight;
    camera.updateProjectionMatrix();
    renderer.setSize(window.innerWidth, window.innerHeight, false);
    render();
  }).observe(canvas);

  const panel = document.getElementById('controls');
  scene.simplexCounts.forEach((count, d) => {
    panel.append(toggle(`show-dimension-${d}`, dimensionColour(d),
      `${d}: ${dimensionName(d)} (${formatCount(count)})`, (on) => {
        shown[d] = on;
        if (layers[d]) layers[d].visible = on;
        updateFaces();
        render();
      }));
  });
  if (cloud) {
    panel.append(toggle('show-cloud', '#8a8f9c', 'input points', (on) => {
      cloud.visible = on;
      render();
    }));
  }
  if (scales) {
    // The simplices born by the scale are the first of each sorted group.
    const starts = [];
    scene.trianglesByTop.reduce((start, count) => { starts.push(start); return start + count; }, 0);
    const marks = readoutMarks(scene.readout);
    // The slider reaches every mark: the reach may lie beyond the last birth.
    const largest = scales.pairs.flat().flat().reduce((most, v) => (v === null ? most : Math.max(most, v)),
      Math.max(1e-12, edgeBirths.length ? edgeBirths[edgeBirths.length - 1] : 0,
        ...marks.map(({ value }) => value)));
    const { panel: scalesPanel, update } = scalePanel(scales, largest, marks, (scale) => {
      if (layers[1]) layers[1].geometry.setDrawRange(0, 2 * bornBy(edgeBirths, 0, edgeBirths.length, scale));
      for (const { top, mesh } of faces) {
        const group = top - 2;
        const count = bornBy(triangleBirths, starts[group], scene.trianglesByTop[group], scale);
        mesh.geometry.setDrawRange(0, 3 * count);
      }
      render();
    });
    document.body.append(scalesPanel);
    update();
  }
  const reset = element('button', { id: 'reset-view', textContent: 'Reset view' });
  reset.addEventListener('click', () => controls.reset());
  panel.append(reset);

  renderer.render(world, camera);
  // Reading one pixel waits for the first frame to be drawn: the page is ready to look at.
  renderer.getContext().readPixels(0, 0, 1, 1, renderer.getContext().RGBA,
    renderer.getContext().UNSIGNED_BYTE, new Uint8Array(4));
  document.body.dataset.ready = 'true';
}

main();
