#!/usr/bin/python3
"""Reference values for the analysis tests, from SciPy and statsmodels.

Run once with the system interpreter (Debian's python3-scipy, python3-statsmodels and python3-mpmath):

    /usr/bin/python3 tools/reference/analysis_reference.py > core/tests/analysis/reference_tables.hpp

The output is committed; the tests never run Python. The normal distribution's references come
from mpmath at 50 digits. Where SciPy has no routine (exact rank
tests with ties, Dunn's test, Dunnett's test) the values come from brute-force enumeration or a
direct numerical evaluation of the textbook formula.
"""

import itertools
import math

import mpmath

import numpy as np
import scipy
import scipy.integrate as integrate
import scipy.optimize as optimize
import scipy.stats as st
import statsmodels
from statsmodels.stats.multitest import multipletests

mpmath.mp.dps = 50
rng = np.random.default_rng(20240611)
out = []


def emit(line=""):
    out.append(line)


def num(x):
    x = float(x)
    if math.isinf(x):
        return "kInf" if x > 0 else "-kInf"
    r = repr(x)
    return r if ("." in r or "e" in r or "n" in r) else r + ".0"


def vec(values):
    return "{" + ", ".join(num(v) for v in values) + "}"


def rounded(values, digits=3):
    return [round(float(v), digits) for v in values]


# ---------------------------------------------------------------- two groups

def mw_exact_bruteforce(a, b):
    """Two-sided exact Mann-Whitney p by enumerating every split of the pooled average ranks."""
    pooled = np.concatenate([a, b])
    ranks = st.rankdata(pooled)
    m = min(len(a), len(b))
    ref = ranks[: len(a)] if len(a) <= len(b) else ranks[len(a):]
    h = 2 * ref.sum()
    sums = [2 * sum(c) for c in itertools.combinations(ranks, m)]
    total = len(sums)
    lower = sum(1 for s in sums if round(s) <= round(h))
    upper = sum(1 for s in sums if round(s) >= round(h))
    return min(2 * min(upper / total, lower / total), 1.0)


def two_group_case(name, a, b, exact_by_enumeration=False):
    a = np.asarray(a, float)
    b = np.asarray(b, float)
    w = st.ttest_ind(a, b, equal_var=False)
    va, vb = a.var(ddof=1) / len(a), b.var(ddof=1) / len(b)
    df = (va + vb) ** 2 / (va ** 2 / (len(a) - 1) + vb ** 2 / (len(b) - 1))
    ua = st.mannwhitneyu(a, b, alternative="two-sided").statistic
    u = min(ua, len(a) * len(b) - ua)
    exact = len(a) < 50 and len(b) < 50
    if exact:
        p = mw_exact_bruteforce(a, b) if exact_by_enumeration else \
            st.mannwhitneyu(a, b, alternative="two-sided", method="exact").pvalue
    else:
        p = st.mannwhitneyu(a, b, alternative="two-sided", method="asymptotic", use_continuity=True).pvalue
    emit(f'    {{"{name}", {vec(a)}, {vec(b)}, {num(w.statistic)}, {num(df)}, {num(w.pvalue)}, {num(u)}, {num(p)}, '
         f'"{"exact" if exact else "normal_approximation"}"}},')


# ---------------------------------------------------------------- several groups

def multi_group_case(name, groups):
    groups = [np.asarray(g, float) for g in groups]
    f = st.f_oneway(*groups)
    h = st.kruskal(*groups)
    emit(f'    {{"{name}", {{{", ".join(vec(g) for g in groups)}}}, {num(f.statistic)}, {num(f.pvalue)}, '
         f'{num(h.statistic)}, {num(h.pvalue)}}},')


# ---------------------------------------------------------------- paired

def signed_rank_exact_bruteforce(d):
    """Two-sided exact signed-rank p with zero differences ranked (Pratt), by enumerating signs."""
    ranks = st.rankdata(np.abs(d))
    w_plus = ranks[d > 0].sum()
    nonzero = [r for r, x in zip(ranks, d) if x != 0]
    total_sum = 2 * sum(nonzero)
    target = min(round(2 * w_plus), round(total_sum))
    sums = [2 * sum(r for r, s in zip(nonzero, signs) if s) for signs in itertools.product([0, 1], repeat=len(nonzero))]
    if total_sum < 2 * target:
        tail = sum(1 for s in sums if round(s) >= target)
    else:
        tail = sum(1 for s in sums if round(s) <= target)
    return w_plus, min(2 * tail / len(sums), 1.0)


def paired_case(name, a, b):
    a = np.asarray(a, float)
    b = np.asarray(b, float)
    d = a - b
    t = st.ttest_rel(a, b)
    n = len(d)
    if n < 50:
        w_plus, p = signed_rank_exact_bruteforce(d) if n <= 20 else (None, None)
        if w_plus is None:
            r = st.wilcoxon(a, b, zero_method="wilcox", method="exact", alternative="two-sided")
            ranks = st.rankdata(np.abs(d))
            w_plus, p = ranks[d > 0].sum(), r.pvalue
        method = "exact"
    else:
        nz = d[d != 0]
        ranks = st.rankdata(np.abs(nz))
        w_plus = ranks[nz > 0].sum()
        p = st.wilcoxon(a, b, zero_method="wilcox", correction=True, method="approx", alternative="two-sided").pvalue
        method = "normal_approximation"
    emit(f'    {{"{name}", {vec(a)}, {vec(b)}, {num(t.statistic)}, {num(t.pvalue)}, {num(w_plus)}, {num(p)}, "{method}"}},')


# ---------------------------------------------------------------- post hoc

def dunn_reference(groups):
    pooled = np.concatenate(groups)
    ranks = st.rankdata(pooled)
    n = len(pooled)
    _, counts = np.unique(pooled, return_counts=True)
    ties = sum(c ** 3 - c for c in counts if c > 1)
    sigma2 = n * (n + 1) / 12 - ties / (12 * (n - 1))
    means, start = [], 0
    for g in groups:
        means.append(ranks[start:start + len(g)].mean())
        start += len(g)
    z, p = [], []
    for i in range(len(groups)):
        for j in range(i + 1, len(groups)):
            zz = (means[i] - means[j]) / math.sqrt((1 / len(groups[i]) + 1 / len(groups[j])) * sigma2)
            z.append(zz)
            p.append(min(2 * st.norm.sf(abs(zz)), 1.0))
    return z, p


def dunnett_reference(x, lam, nu):
    """P(max |T_i| >= x): the multivariate normal probability (Genz) integrated over the
    distribution of the pooled standard deviation ratio."""
    lam = np.asarray(lam, float)
    corr = np.outer(lam, lam)
    np.fill_diagonal(corr, 1.0)

    def inside(s):
        lim = np.full(len(lam), x * s)
        return st.multivariate_normal.cdf(lim, mean=np.zeros(len(lam)), cov=corr, lower_limit=-lim,
                                          maxpts=400000, abseps=1e-9, releps=1e-8)

    if nu is None:
        return 1 - inside(1.0)
    chi = st.chi(nu, scale=1 / math.sqrt(nu))
    lo, hi = max(1 - 10 / math.sqrt(nu), 0), 1 + 10 / math.sqrt(nu)
    val, _ = integrate.quad(lambda s: chi.pdf(s) * (1 - inside(s)), lo, hi, epsabs=1e-9, limit=100)
    return val


def tukey_case(name, groups):
    groups = [np.asarray(g, float) for g in groups]
    res = st.tukey_hsd(*groups)
    k = len(groups)
    n = sum(len(g) for g in groups)
    mse = sum(((g - g.mean()) ** 2).sum() for g in groups) / (n - k)
    q, p = [], []
    for i in range(k):
        for j in range(i + 1, k):
            q.append(abs(groups[j].mean() - groups[i].mean()) /
                     math.sqrt((1 / len(groups[i]) + 1 / len(groups[j])) * mse / 2))
            p.append(res.pvalue[i, j])
    emit(f'    {{"{name}", {{{", ".join(vec(g) for g in groups)}}}, {vec(q)}, {vec(p)}}},')


# ---------------------------------------------------------------- dose response

def t_quantile_975(df):
    """The 0.975 quantile of Student's t by root finding at 50 digits (SciPy 1.10's t.ppf is only
    good to about 1e-9)."""
    def upper_tail(t):
        return mpmath.betainc(mpmath.mpf(df) / 2, 0.5, 0, df / (df + t * t), regularized=True) / 2
    return mpmath.findroot(lambda t: upper_tail(t) - (1 - mpmath.mpf(0.975)), st.t.ppf(0.975, df))


def logistic4(x, bottom, top, log_ec50, hill):
    return bottom + (top - bottom) / (1 + 10 ** ((log_ec50 - x) * hill))


def dose_case(name, conc, resp):
    x = np.log10(conc)
    p0 = [min(resp), max(resp), np.median(x), 1.0 if resp[-1] >= resp[0] else -1.0]
    popt, pcov = optimize.curve_fit(logistic4, x, resp, p0=p0, xtol=1e-14, ftol=1e-14, gtol=1e-14, maxfev=100000)
    if popt[0] > popt[1]:
        raise SystemExit("reference fit came out with bottom above top")
    n = len(x)
    t = t_quantile_975(n - 4)
    se = np.sqrt(np.diag(pcov))
    resid = resp - logistic4(x, *popt)
    r2 = 1 - (resid ** 2).sum() / ((resp - resp.mean()) ** 2).sum()
    emit(f'    {{"{name}", {vec(conc)}, {vec(resp)}, {vec(popt)}, {vec(se)}, {num(t)}, {num(r2)}}},')


# ================================================================ output

emit("#pragma once")
emit(f"// Generated by tools/reference/analysis_reference.py (SciPy {scipy.__version__}, statsmodels "
     f"{statsmodels.__version__}, mpmath {mpmath.__version__}); do not edit.")
emit()
emit("#include <limits>")
emit("#include <string>")
emit("#include <vector>")
emit()
emit("namespace morvantix::analysis::reference {")
emit()
emit("inline constexpr double kInf = std::numeric_limits<double>::infinity();")
emit()

emit("struct NormalCase { double x, lower, upper; };")
emit("inline const std::vector<NormalCase> kNormalCases = {")
for x in [-40, -38.2, -20, -9, -5.7, -5.6, -3, -1.96, -0.6744, -0.3, -1e-17, 0, 1e-17, 0.25, 0.67448975, 0.7, 1,
          1.96, 2.5, 4, 5.65, 5.66, 7.5, 10, 15, 30]:
    emit(f"    {{{num(x)}, {num(mpmath.ncdf(x))}, {num(mpmath.ncdf(-x))}}},")
emit("};")
emit()
emit("struct InverseNormalCase { double p, z; };")
emit("inline const std::vector<InverseNormalCase> kInverseNormalCases = {")
for p in [1e-300, 1e-20, 1e-10, 1e-5, 0.001, 0.02425, 0.05, 0.075, 0.2, 0.4, 0.5, 0.6, 0.9, 0.925, 0.975, 0.999,
          1 - 1e-10]:
    z = 0.0 if p == 0.5 else mpmath.findroot(lambda z: mpmath.ncdf(z) - mpmath.mpf(p), st.norm.ppf(p))
    emit(f"    {{{num(p)}, {num(z)}}},")
emit("};")
emit()

emit("struct ShapiroCase { const char* name; std::vector<double> values; double w, p; };")
emit("inline const std::vector<ShapiroCase> kShapiroCases = {")
shapiro_sets = [
    ("n3", [1.0, 2.5, 7.0]),
    ("n4", [2.1, 3.3, 3.9, 8.0]),
    ("n5_normal", rounded(rng.normal(10, 2, 5))),
    ("n8_skewed", rounded(rng.exponential(3, 8))),
    ("n11_uniform", rounded(rng.uniform(0, 1, 11), 4)),
    ("n12_normal", rounded(rng.normal(0, 1, 12))),
    ("n30_lognormal", rounded(rng.lognormal(0, 1, 30))),
    ("n100_normal", rounded(rng.normal(50, 5, 100))),
    ("n400_mixture", rounded(np.concatenate([rng.normal(0, 1, 200), rng.normal(4, 1, 200)]))),
]
for name, values in shapiro_sets:
    r = st.shapiro(values)
    emit(f'    {{"{name}", {vec(values)}, {num(r.statistic)}, {num(r.pvalue)}}},')
emit("};")
emit()

emit("struct TwoGroupCase {")
emit("  const char* name;")
emit("  std::vector<double> a, b;")
emit("  double welch_t, welch_df, welch_p;")
emit("  double mw_u, mw_p;")
emit("  const char* mw_method;")
emit("};")
emit("inline const std::vector<TwoGroupCase> kTwoGroupCases = {")
two_group_case("normal_12_15", rounded(rng.normal(10, 2, 12)), rounded(rng.normal(12, 3, 15)))
two_group_case("ties_7_6", [1, 2, 2, 3, 5, 5, 8], [2, 4, 5, 5, 9, 11], exact_by_enumeration=True)
two_group_case("ties_9_8", [3, 3, 4, 6, 6, 6, 7, 9, 12], [5, 6, 7, 7, 8, 10, 10, 13], exact_by_enumeration=True)
two_group_case("exact_49_49", rounded(rng.normal(0, 1, 49), 6), rounded(rng.normal(0.4, 1, 49), 6))
two_group_case("normal_60_55_ties", list(rng.integers(0, 20, 60)), list(rng.integers(3, 24, 55)))
two_group_case("normal_50_3", rounded(rng.normal(5, 1, 50)), [6.5, 7.1, 4.9])
emit("};")
emit()

emit("struct MultiGroupCase {")
emit("  const char* name;")
emit("  std::vector<std::vector<double>> groups;")
emit("  double anova_f, anova_p, kruskal_h, kruskal_p;")
emit("};")
emit("inline const std::vector<MultiGroupCase> kMultiGroupCases = {")
multi_group_case("three_normal", [rounded(rng.normal(m, 1.5, n)) for m, n in [(5, 8), (6, 10), (7.5, 9)]])
multi_group_case("four_with_ties", [list(rng.integers(0, 8, n)) for n in [12, 9, 15, 11]])
multi_group_case("two_groups", [[1.1, 2.3, 2.9, 4.0], [3.5, 4.1, 5.6, 6.2, 7.0]])
multi_group_case("large_effect", [[1.0, 1.1, 0.9, 1.05], [10.0, 10.2, 9.9, 10.1], [20.0, 19.8, 20.1, 20.3]])
emit("};")
emit()

emit("struct PairedCase {")
emit("  const char* name;")
emit("  std::vector<double> a, b;")
emit("  double t, t_p, w_plus, w_p;")
emit("  const char* w_method;")
emit("};")
emit("inline const std::vector<PairedCase> kPairedCases = {")
base = rounded(rng.normal(20, 4, 15))
paired_case("exact_15", base, rounded(np.array(base) - rng.normal(1, 1.5, 15)))
paired_case("zeros_and_ties_10", [5, 6, 7, 8, 9, 10, 11, 12, 13, 14], [5, 5, 8, 6, 9, 8, 12, 10, 11, 13])
base = list(rng.integers(0, 30, 60))
paired_case("normal_60", base, [int(v) + int(rng.integers(-3, 5)) for v in base])
paired_case("exact_30", rounded(rng.normal(0, 1, 30), 5), rounded(rng.normal(0.3, 1, 30), 5))
emit("};")
emit()

emit("struct RangeCase { double q, k, nu, p; };")
emit("inline const std::vector<RangeCase> kStudentizedRangeCases = {")
for q, k, nu in [(3.877, 3, 10), (0.5, 3, 10), (2.0, 2, 5), (3.5, 4, 20), (5.0, 5, 30), (4.2, 6, 60),
                 (3.0, 3, 150), (3.3, 8, 1000), (4.0, 10, 6000), (6.0, 3, 12), (2.8, 4, 400)]:
    emit(f"    {{{num(q)}, {num(k)}, {num(nu)}, {num(st.studentized_range.sf(q, k, nu))}}},")
emit("};")
emit()

emit("struct TukeyCase { const char* name; std::vector<std::vector<double>> groups; std::vector<double> q, p; };")
emit("inline const std::vector<TukeyCase> kTukeyCases = {")
tukey_case("equal_sizes", [rounded(rng.normal(m, 1, 6)) for m in (0, 0.5, 2.0)])
tukey_case("unequal_sizes", [rounded(rng.normal(m, 2, n)) for m, n in [(10, 5), (12, 8), (11, 6), (15, 7)]])
emit("};")
emit()

emit("struct AdjustCase { std::vector<double> p, bonferroni, holm, holm_sidak, fdr_bh; };")
emit("inline const std::vector<AdjustCase> kAdjustCases = {")
for p in [[0.01, 0.04, 0.03], [0.001, 0.2, 0.04, 0.04, 0.7, 0.0001], [0.5], [1e-12, 3e-9, 0.02, 0.9]]:
    cols = [multipletests(p, method=m)[1] for m in ("bonferroni", "holm", "holm-sidak", "fdr_bh")]
    emit(f"    {{{vec(p)}, {', '.join(vec(c) for c in cols)}}},")
emit("};")
emit()

emit("struct DunnCase { const char* name; std::vector<std::vector<double>> groups; std::vector<double> z, p; };")
emit("inline const std::vector<DunnCase> kDunnCases = {")
for name, groups in [("three_ties", [[1, 2, 2, 4, 5], [3, 4, 4, 6, 7, 8], [6, 8, 9, 9, 10]]),
                     ("four_normal", [rounded(rng.normal(m, 1, n)) for m, n in [(0, 7), (1, 8), (1.5, 6), (0.2, 9)]])]:
    z, p = dunn_reference([np.asarray(g, float) for g in groups])
    emit(f'    {{"{name}", {{{", ".join(vec(g) for g in groups)}}}, {vec(z)}, {vec(p)}}},')
emit("};")
emit()

emit("struct DunnettCase { double x; std::vector<double> lambda; double nu, p; };")
emit("inline const std::vector<DunnettCase> kDunnettCases = {")
for x, lam, nu in [(2.5, [0.7071067811865476] * 2, 20), (2.1, [0.6, 0.65, 0.7], 30), (3.0, [0.5, 0.55, 0.6, 0.62], 12),
                   (1.5, [0.7071067811865476] * 3, 40), (2.4, [0.6, 0.7], None)]:
    p = dunnett_reference(x, lam, nu)
    emit(f"    {{{num(x)}, {vec(lam)}, {num(nu if nu is not None else 2e7)}, {num(p)}}},")
emit("};")
emit()

emit("struct DoseCase {")
emit("  const char* name;")
emit("  std::vector<double> concentrations, responses;")
emit("  std::vector<double> parameters;  // bottom, top, log_ec50, hill_slope")
emit("  std::vector<double> std_errors;")
emit("  double t_critical, r_squared;")
emit("};")
emit("inline const std::vector<DoseCase> kDoseCases = {")
conc = np.array([1e-3, 3e-3, 1e-2, 3e-2, 0.1, 0.3, 1, 3, 10, 30])
dose_case("rising_10", conc, np.array(rounded(logistic4(np.log10(conc), 5, 95, -1.2, 1.1) + rng.normal(0, 3, 10)), float))
conc = np.repeat(np.array([0.01, 0.1, 1, 10, 100, 1000]), 2)
dose_case("falling_replicates", conc,
          np.array(rounded(logistic4(np.log10(conc), 10, 100, 1.0, -0.8) + rng.normal(0, 4, 12)), float))
emit("};")
emit()
emit("}  // namespace morvantix::analysis::reference")

print("\n".join(out))
