"""The marker-set encoder and its gate heads, with the tensor names the bundle uses."""

import torch
from torch import nn

D_MODEL = 128
N_LAYERS = 3
N_HEADS = 4
FF = 128
HIDDEN = 128
EPS = 1e-5

# Token 0 pads; the others are canonical marker identities in ascending byte order.
VOCAB = ["<pad>"] + sorted([
    "CCR7", "CD103", "CD107a", "CD11b", "CD11c", "CD123", "CD127", "CD14", "CD141", "CD16", "CD19",
    "CD1a", "CD1c", "CD20", "CD25", "CD27", "CD28", "CD3", "CD4", "CD40", "CD44", "CD45", "CD45RA",
    "CD45RO", "CD49d", "CD5", "CD56", "CD57", "CD69", "CD8", "CD86", "CD95", "CLEC9A", "CMV", "CXCR5",
    "DUMP", "FCER1", "FOXP3", "FSC-A", "FSC-H", "FSC-W", "HLA-DR", "IFNA", "IFNG", "IL12", "IL2", "IL6",
    "KI67", "LAG3", "PD-1", "PD-L1", "SSC-A", "SSC-H", "SSC-W", "TNFA", "VIABILITY"],
    key=lambda s: s.encode())
TOKEN = {t: i for i, t in enumerate(VOCAB)}

# Head name -> number of outputs, in the order the heads are stored.
HEADS = {"lymphocytes": 1, "live": 1, "bcell": 1, "nk": 1, "nkt": 1, "intact": 1, "flatmc": 8, "tbranch": 5}


class Head(nn.Module):
    def __init__(self, outputs, dropout):
        super().__init__()
        self.net = nn.Sequential(
            nn.Linear(D_MODEL, HIDDEN), nn.GELU(), nn.Dropout(dropout),
            nn.Linear(HIDDEN, HIDDEN), nn.GELU(), nn.Dropout(dropout),
            nn.Linear(HIDDEN, outputs))

    def forward(self, x):
        return self.net(x)


class MarkerSetModel(nn.Module):
    def __init__(self, dropout=0.05):
        super().__init__()
        self.marker_emb = nn.Embedding(len(VOCAB), D_MODEL)
        self.val_proj = nn.Linear(1, D_MODEL)
        layer = nn.TransformerEncoderLayer(D_MODEL, N_HEADS, dim_feedforward=FF, dropout=dropout,
                                           activation="gelu", layer_norm_eps=EPS, batch_first=True,
                                           norm_first=True)
        self.encoder = nn.TransformerEncoder(layer, N_LAYERS, enable_nested_tensor=False)
        self.head = nn.ModuleDict({name: Head(k, dropout) for name, k in HEADS.items()})

    def embed(self, tokens, values):
        """tokens: (t,) long; values: (cells, t) float -> (cells, d_model)."""
        x = self.marker_emb(tokens)[None, :, :] + self.val_proj(values[:, :, None])
        return self.encoder(x).mean(dim=1)

    def heads(self, pooled):
        return {name: h(pooled) for name, h in self.head.items()}


def tensor_table(model):
    """(name, tensor) in the order of the weights file: embedding, encoder, then the heads."""
    state = model.state_dict()
    names = ["marker_emb.weight", "val_proj.weight", "val_proj.bias"]
    names += [n for n in state if n.startswith("encoder.layers.")]
    for h in HEADS:
        names += [f"head.{h}.net.{i}.{p}" for i in (0, 3, 6) for p in ("weight", "bias")]
    assert sorted(names) == sorted(state), "unexpected tensors in the model"
    return [(n, state[n].detach().to(torch.float32).contiguous()) for n in names]
