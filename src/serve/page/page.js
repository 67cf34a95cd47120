// The calculator page: the models from /v1/models, a point asked of
// /v1/point, a file of points sent to /v1/points, and the model's picture,
// where a click asks for the point under it. Every answer is shown as the
// API gives it: a field the answer lacks is not shown.
"use strict";

const $ = (id) => document.getElementById(id);

// The answer's fields in the order they are shown, with their labels.
const FIELDS = [
  ["lat", "latitude", "°"],
  ["lon", "longitude", "°"],
  ["value", "N (value)", "m"],
  ["H", "H", "m"],
  ["h", "h", "m"],
  ["xi", "ξ", "″"],
  ["eta", "η", "″"],
  ["sigma", "σ", "m"],
];

let models = [];

function chosen() {
  return models.find((m) => m.name === $("model").value);
}

// The body of an answer as JSON, or an error of its message.
async function json(response) {
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    throw new Error(`answer ${response.status} is not JSON`);
  }
  if (!response.ok) throw new Error(body.error ?? `status ${response.status}`);
  return body;
}

function showModel() {
  const model = chosen();
  const picture = $("picture");
  if (!model) {
    picture.removeAttribute("src");
    $("extent").textContent = "";
    return;
  }
  const e = model.extent;
  $("extent").textContent =
    `${e.lat_min}° to ${e.lat_max}° N, ${e.lon_min}° to ${e.lon_max}° E, ` +
    `${model.columns} x ${model.rows} nodes, from ${model.source}`;
  picture.src = `/v1/models/${encodeURIComponent(model.name)}/image.png`;
}

function showAnswer(answer) {
  const list = $("answer");
  list.replaceChildren();
  for (const [name, label, unit] of FIELDS) {
    if (!(name in answer)) continue;
    const term = document.createElement("dt");
    term.textContent = label;
    const data = document.createElement("dd");
    data.id = `answer-${name}`;
    data.textContent = answer[name] === null ? "none (outside the model)" : `${answer[name]} ${unit}`;
    data.dataset.value = answer[name] === null ? "null" : String(answer[name]);
    list.append(term, data);
  }
}

async function askPoint(event) {
  event?.preventDefault();
  const model = chosen();
  if (!model) return;
  const query = new URLSearchParams({ model: model.name, lat: $("lat").value, lon: $("lon").value });
  // The height given, ellipsoidal (h2H: H computed) or orthometric (H2h: h computed).
  const kind = $("height-kind").value;
  if (kind) {
    query.set("h", $("height").value);
    query.set("height", kind);
  }
  if ($("deflection").checked) query.set("deflection", "1");
  $("point-error").textContent = "";
  $("answer").replaceChildren();
  document.body.dataset.point = "asking";
  try {
    showAnswer(await json(await fetch(`/v1/point?${query}`)));
  } catch (error) {
    $("point-error").textContent = error.message;
  }
  document.body.dataset.point = "answered";
}

// A click on the picture: the pixel's centre in the model's extent, the
// picture spanning the extent exactly (its first row the northern bound).
function askClicked(event) {
  const model = chosen();
  const picture = $("picture");
  if (!model || !picture.naturalWidth) return;
  const e = model.extent;
  const columns = picture.naturalWidth;
  const rows = picture.naturalHeight;
  const column = Math.min(columns - 1, Math.floor((event.offsetX / picture.clientWidth) * columns));
  const row = Math.min(rows - 1, Math.floor((event.offsetY / picture.clientHeight) * rows));
  const lon = e.lon_min + ((column + 0.5) / columns) * (e.lon_max - e.lon_min);
  const lat = e.lat_max - ((row + 0.5) / rows) * (e.lat_max - e.lat_min);
  $("lat").value = lat.toFixed(6);
  $("lon").value = lon.toFixed(6);
  askPoint();
}

async function sendFile(event) {
  event.preventDefault();
  const model = chosen();
  const file = $("file").files[0];
  if (!model || !file) return;
  const isJson = /\.json$/i.test(file.name) || file.type === "application/json";
  const query = new URLSearchParams({ model: model.name });
  if ($("file-height").value) query.set("height", $("file-height").value);
  if ($("file-deflection").checked) query.set("deflection", "1");
  const link = $("download");
  link.hidden = true;
  if (link.href) URL.revokeObjectURL(link.href);
  $("file-error").textContent = "";
  document.body.dataset.file = "sending";
  try {
    const response = await fetch(`/v1/points?${query}`, {
      method: "POST",
      headers: { "Content-Type": isJson ? "application/json" : "text/csv" },
      body: file,
    });
    const text = await response.text();
    if (!response.ok) {
      let message = `status ${response.status}`;
      try {
        message = JSON.parse(text).error ?? message;
      } catch {}
      throw new Error(message);
    }
    const type = response.headers.get("Content-Type") ?? "text/plain";
    link.href = URL.createObjectURL(new Blob([text], { type }));
    const base = file.name.replace(/\.[^.]*$/, "");
    link.download = `${base}-${model.name}${type.startsWith("text/csv") ? ".csv" : ".json"}`;
    link.hidden = false;
  } catch (error) {
    $("file-error").textContent = error.message;
  }
  document.body.dataset.file = "answered";
}

async function start() {
  $("point-form").addEventListener("submit", askPoint);
  $("file-form").addEventListener("submit", sendFile);
  $("model").addEventListener("change", showModel);
  $("picture").addEventListener("click", askClicked);
  try {
    models = (await json(await fetch("/v1/models"))).models;
  } catch (error) {
    $("point-error").textContent = error.message;
    return;
  }
  for (const model of models) {
    $("model").append(new Option(model.name, model.name));
  }
  showModel();
  document.body.dataset.ready = "yes";
}

start();
