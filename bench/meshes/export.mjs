// Writes the meshes of the npm packages bench/topology.py samples as one JSON object,
// {name: {positions: [x, y, z, ...], cells: [i, j, k, ...]}}, to the file given.
//
//   node bench/meshes/export.mjs OUT.json
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import * as primitives from "primitive-geometry";

const require = createRequire(import.meta.url);

const flat = (rows) => rows.flat();
const nested = (mesh) => ({ positions: flat(mesh.positions), cells: flat(mesh.cells) });
const typed = (mesh) => ({ positions: Array.from(mesh.positions), cells: Array.from(mesh.cells) });

const meshes = {
  bunny: nested(require("bunny")),
  icosphere: nested(require("icosphere")(4)),
  torus: typed(primitives.torus({ radius: 0.4, minorRadius: 0.15, segments: 96, minorSegments: 48 })),
  "thin torus": typed(primitives.torus({ radius: 0.4, minorRadius: 0.05, segments: 128 })),
  capsule: typed(primitives.capsule({ height: 0.8, radius: 0.2, nx: 48, roundSegments: 24 })),
  "rounded cube": typed(primitives.roundedCube({ sx: 1, sy: 0.6, sz: 0.4, radius: 0.1 })),
  "capped cylinder": typed(primitives.cylinder({ height: 1, radius: 0.3, nx: 64, ny: 8 })),
  tube: typed(primitives.cylinder({ height: 1, radius: 0.3, nx: 64, ny: 8, capApex: false, capBase: false })),
  cone: typed(primitives.cylinder({ height: 1, radius: 0.4, radiusApex: 0.05, nx: 64, ny: 8 })),
  ellipsoid: typed(primitives.ellipsoid({ rx: 0.6, ry: 0.3, rz: 0.2 })),
  annulus: typed(primitives.annulus({ radius: 0.5, innerRadius: 0.3, segments: 64 })),
  disc: typed(primitives.disc({ radius: 0.5, segments: 64 })),
  icosahedron: typed(primitives.icosahedron({ radius: 0.5 })),
  tetrahedron: typed(primitives.tetrahedron({ radius: 0.5 })),
};
writeFileSync(process.argv[2], JSON.stringify(meshes));
