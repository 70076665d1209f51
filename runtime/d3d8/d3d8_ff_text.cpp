// The fixed-function pipeline as HLSL: one vertex shader that transforms,
// generates texture coordinates, lights and fogs from constant buffers, and
// the pixel shader text of a texture-type signature.
#include <cstdio>

#include "runtime/d3d8/d3d8_shadergen_internal.h"

// Buffers declared as the device fills them (d3d8_ff.cpp). Matrices are
// written column by column, so with the default column-major packing the
// shader sees each as named and multiplies row vectors from the left.
static const char D3D8_FFP_VS_TEXT[] = R"HLSL(
cbuffer TransformCB : register(b0) {
    float4x4 WorldViewProj;
    float4x4 World;
    float4x4 WorldInvTranspose;
    float2   ScreenSize;
    uint     Flags;
    float    _pad0;
    float4   EyePos;
    float4   FogParams;
    float4x4 WorldView;
    float4x4 WorldViewInvTranspose;
    float4x4 TexMat[4];
    uint4    TexCoordIndex;
};

struct FfpLight {
    float4 PosType;
    float4 DirRange;
    float4 Diffuse;
    float4 Ambient;
    float4 Specular;
    float4 Atten;
    float4 Spot;
};

cbuffer LightingCB : register(b1) {
    float4   GlobalAmbient;
    float4   MatDiffuse;
    float4   MatAmbient;
    float4   MatSpecular;
    float4   MatEmissive;
    float    MatPower;
    uint     NumLights;
    float2   _lpad0;
    FfpLight Lights[8];
};

struct VS_IN {
    float4 pos      : POSITION;
    float3 normal   : NORMAL;
    float4 diffuse  : COLOR0;
    float4 specular : COLOR1;
    float4 tex0     : TEXCOORD0;
    float4 tex1     : TEXCOORD1;
    float4 tex2     : TEXCOORD2;
    float4 tex3     : TEXCOORD3;
};

struct VS_OUT {
    float4 pos      : SV_POSITION;
    float4 diffuse  : COLOR0;
    float4 specular : COLOR1;
    float3 tex0     : TEXCOORD0;
    float3 tex1     : TEXCOORD1;
    float3 tex2     : TEXCOORD2;
    float3 tex3     : TEXCOORD3;
    float  fog      : TEXCOORD4;
    float4 viewpos  : TEXCOORD5;
};

float compute_fog(float dist)
{
    uint mode = (uint)FogParams.w;
    if (mode == 1) return saturate(exp(-FogParams.z * dist));
    if (mode == 2) { float e = FogParams.z * dist; return saturate(exp(-e * e)); }
    if (mode == 3) return saturate((FogParams.y - dist) / max(FogParams.y - FogParams.x, 1e-6));
    return 1.0;
}

float4 gen_tex(uint stage, VS_IN input, float3 posCam, float3 nrmCam)
{
    uint tci = TexCoordIndex[stage];
    uint mode = tci & 0x000F0000;
    uint set = tci & 0x0000FFFF;
    float4 t;
    if (mode == 0x00010000) {
        t = float4(nrmCam, 1.0);
    } else if (mode == 0x00020000) {
        t = float4(posCam, 1.0);
    } else if (mode == 0x00030000) {
        t = float4(reflect(normalize(-posCam), normalize(nrmCam)), 1.0);
    } else if (mode == 0x00040000) {
        float3 n = normalize(nrmCam);
        float m = 2.0 * sqrt(n.x * n.x + n.y * n.y + (n.z + 1.0) * (n.z + 1.0));
        t = float4(n.x / m + 0.5, n.y / m + 0.5, 0.0, 1.0);
    } else if (set == 1) {
        t = input.tex1;
    } else if (set == 2) {
        t = input.tex2;
    } else if (set == 3) {
        t = input.tex3;
    } else {
        t = input.tex0;
    }
    return mul(t, TexMat[stage]);
}

VS_OUT main(VS_IN input)
{
    VS_OUT o;
    o.fog = 1.0;
    o.specular = float4(0, 0, 0, 0);
    o.viewpos = float4(0, 0, 0, 1);

    if (Flags & 1) {
        // Pre-transformed: screen pixels to clip space.
        float4 p;
        p.x = (input.pos.x / ScreenSize.x) * 2.0 - 1.0;
        p.y = 1.0 - (input.pos.y / ScreenSize.y) * 2.0;
        p.z = input.pos.z;
        p.w = 1.0;
        if (input.pos.w != 0.0) p = p / input.pos.w;
        o.pos = p;
        o.tex0 = input.tex0.xyz;
        o.tex1 = input.tex1.xyz;
        o.tex2 = input.tex2.xyz;
        o.tex3 = input.tex3.xyz;
        o.diffuse = (Flags & 2) ? input.diffuse.bgra : float4(1, 1, 1, 1);
        if (Flags & 4) o.specular = input.specular.bgra;
        return o;
    }

    float4 p = float4(input.pos.xyz, 1.0);
    o.pos = mul(p, WorldViewProj);
    o.viewpos = mul(p, WorldView);
    float3 posCam = o.viewpos.xyz;
    float3 worldPos = mul(p, World).xyz;
    float3 nrmCam = float3(0, 0, 1);
    float3 worldNormal = float3(0, 0, 1);
    if (Flags & 8) {
        worldNormal = normalize(mul(input.normal, (float3x3)WorldInvTranspose));
        nrmCam = normalize(mul(input.normal, (float3x3)WorldViewInvTranspose));
    }
    float4 diffuse = (Flags & 2) ? input.diffuse.bgra : float4(1, 1, 1, 1);
    float4 specular = (Flags & 4) ? input.specular.bgra : float4(0, 0, 0, 0);
    o.tex0 = gen_tex(0, input, posCam, nrmCam).xyz;
    o.tex1 = gen_tex(1, input, posCam, nrmCam).xyz;
    o.tex2 = gen_tex(2, input, posCam, nrmCam).xyz;
    o.tex3 = gen_tex(3, input, posCam, nrmCam).xyz;

    if ((Flags & 16) && (Flags & 8)) {
        float3 viewDir = normalize(EyePos.xyz - worldPos);
        float4 dsum = MatEmissive + MatAmbient * GlobalAmbient;
        float4 ssum = float4(0, 0, 0, 0);
        [unroll] for (uint i = 0; i < 8; ++i) {
            if (i < NumLights) {
                FfpLight L = Lights[i];
                float3 lightDir;
                float atten = 1.0;
                float spot = 1.0;
                bool lit = true;
                if ((uint)L.PosType.w == 3) {
                    lightDir = -normalize(L.DirRange.xyz);
                } else {
                    float3 toLight = L.PosType.xyz - worldPos;
                    float dist = length(toLight);
                    lit = !(dist > L.DirRange.w && L.DirRange.w > 0.0);
                    lightDir = toLight / max(dist, 0.0001);
                    atten = 1.0 / (L.Atten.x + L.Atten.y * dist + L.Atten.z * dist * dist);
                    if ((uint)L.PosType.w == 2) {
                        float c = dot(-lightDir, normalize(L.DirRange.xyz));
                        spot = pow(saturate((c - L.Spot.y) / max(L.Spot.x - L.Spot.y, 0.0001)), L.Atten.w);
                    }
                }
                if (lit) {
                    float ndotl = max(dot(worldNormal, lightDir), 0.0);
                    dsum += atten * spot * (L.Ambient * MatAmbient + ndotl * L.Diffuse * MatDiffuse);
                    if (ndotl > 0.0 && MatPower > 0.0) {
                        float3 h = normalize(lightDir + viewDir);
                        ssum += atten * spot * pow(max(dot(worldNormal, h), 0.0), MatPower) * L.Specular * MatSpecular;
                    }
                }
            }
        }
        diffuse = float4(saturate(dsum).rgb, MatDiffuse.a);
        specular = saturate(ssum);
    }
    o.diffuse = diffuse;
    o.specular = specular;

    if ((uint)FogParams.w != 0)
        o.fog = compute_fog(length(EyePos.xyz - worldPos));
    return o;
}
)HLSL";

const char* d3d8_ffp_vs_source(void) { return D3D8_FFP_VS_TEXT; }

static const char D3D8_FFP_PS_HEAD[] = R"HLSL(
cbuffer PixelCB : register(b0) {
    float4 TexFactor;
    float4 FogColor;
    float4 FogParams;
    float  AlphaRef;
    uint   AlphaFunc;
    uint   PSFlags;
    uint   _pad0;
    uint4  StageColor[4];
    uint4  StageAlpha[4];
    uint4  AlphaOnly;
};

struct PS_IN {
    float4 pos      : SV_POSITION;
    float4 diffuse  : COLOR0;
    float4 specular : COLOR1;
    float3 tex0     : TEXCOORD0;
    float3 tex1     : TEXCOORD1;
    float3 tex2     : TEXCOORD2;
    float3 tex3     : TEXCOORD3;
    float  fog      : TEXCOORD4;
    float4 viewpos  : TEXCOORD5;
};

float compute_pfog(float dist)
{
    uint mode = (uint)FogParams.w;
    if (mode == 1) return saturate(exp(-FogParams.z * dist));
    if (mode == 2) { float e = FogParams.z * dist; return saturate(exp(-e * e)); }
    if (mode == 3) return saturate((FogParams.y - dist) / max(FogParams.y - FogParams.x, 1e-6));
    return 1.0;
}

// Texture-stage argument: the low bits pick the source, 0x10 complements
// it, 0x20 then replicates its alpha.
float4 resolve_arg(uint arg, float4 diffuse, float4 current, float4 texel, float4 tfactor, float4 specular)
{
    uint src = arg & 0xF;
    float4 v = current;
    if (src == 0) v = diffuse;
    else if (src == 2) v = texel;
    else if (src == 3) v = tfactor;
    else if (src == 4) v = specular;
    if (arg & 0x10) v = 1.0 - v;
    if (arg & 0x20) v = v.aaaa;
    return v;
}

float4 apply_op(uint op, float4 a1, float4 a2, float da, float ta, float ca, float fa)
{
    if (op <= 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return saturate(a1 * a2 * 2.0);
    if (op == 6) return saturate(a1 * a2 * 4.0);
    if (op == 7) return saturate(a1 + a2);
    if (op == 8) return saturate(a1 + a2 - 0.5);
    if (op == 9) return saturate((a1 + a2 - 0.5) * 2.0);
    if (op == 10) return saturate(a1 - a2);
    if (op == 11) return saturate(a1 + a2 - a1 * a2);
    if (op == 12) return lerp(a2, a1, da);
    if (op == 13) return lerp(a2, a1, ta);
    if (op == 14) return lerp(a2, a1, fa);
    if (op == 15) return lerp(a2, a1, ca);
    if (op == 24) return saturate(4.0 * (a1 - 0.5) * (a2 - 0.5));
    return a1 * a2;
}

float4 main(PS_IN input) : SV_TARGET
{
    float4 current = input.diffuse;
    float4 texels[4];
)HLSL";

static const char D3D8_FFP_PS_TAIL[] = R"HLSL(
    bool running = true;
    [unroll] for (uint i = 0; i < 4; ++i) {
        uint cop = StageColor[i].x;
        if (cop == 0 || cop == 1) running = false;
        if (running) {
            float4 t = texels[i];
            float4 c1 = resolve_arg(StageColor[i].y, input.diffuse, current, t, TexFactor, input.specular);
            float4 c2 = resolve_arg(StageColor[i].z, input.diffuse, current, t, TexFactor, input.specular);
            float4 a1 = resolve_arg(StageAlpha[i].x, input.diffuse, current, t, TexFactor, input.specular);
            float4 a2 = resolve_arg(StageAlpha[i].y, input.diffuse, current, t, TexFactor, input.specular);
            float3 rgb;
            if (cop == 24)
                rgb = saturate(4.0 * dot(c1.rgb - 0.5, c2.rgb - 0.5)).xxx;
            else
                rgb = apply_op(cop, c1, c2, input.diffuse.a, t.a, current.a, TexFactor.a).rgb;
            uint aop = StageColor[i].w;
            float a = current.a;
            if (aop != 0 && aop != 1)
                a = apply_op(aop, a1.aaaa, a2.aaaa, input.diffuse.a, t.a, current.a, TexFactor.a).x;
            current = float4(rgb, a);
        }
    }

    if (PSFlags & 4) current.rgb = saturate(current.rgb + input.specular.rgb);
    if (PSFlags & 2) current.rgb = lerp(FogColor.rgb, current.rgb, input.fog);
    if (PSFlags & 8) {
        float dist = (PSFlags & 16) ? length(input.viewpos.xyz) : -input.viewpos.z;
        current.rgb = lerp(FogColor.rgb, current.rgb, compute_pfog(dist));
    }
    if (PSFlags & 1) {
        bool keep = true;
        if (AlphaFunc == 1) keep = false;
        else if (AlphaFunc == 2) keep = current.a < AlphaRef;
        else if (AlphaFunc == 3) keep = current.a == AlphaRef;
        else if (AlphaFunc == 4) keep = current.a <= AlphaRef;
        else if (AlphaFunc == 5) keep = current.a > AlphaRef;
        else if (AlphaFunc == 6) keep = current.a != AlphaRef;
        else if (AlphaFunc == 7) keep = current.a >= AlphaRef;
        if (!keep) discard;
    }
    return current;
}
)HLSL";

int d3d8_ffp_ps_source(uint32_t signature, char* buffer, size_t size)
{
    D3D8Text t;
    d3d8_text_init(&t, buffer, size);
    for (int i = 0; i < 4; ++i) {
        const uint32_t kind = (signature >> (2 * i)) & 3;
        const char* type = kind == 1 ? "TextureCube" : kind == 2 ? "Texture3D" : "Texture2D";
        d3d8_text_append(&t, "%s tex%d : register(t%d);\n", type, i, i);
        d3d8_text_append(&t, "SamplerState samp%d : register(s%d);\n", i, i);
    }
    d3d8_text_append(&t, "%s", D3D8_FFP_PS_HEAD);
    for (int i = 0; i < 4; ++i) {
        const uint32_t kind = (signature >> (2 * i)) & 3;
        d3d8_text_append(&t, "    texels[%d] = tex%d.Sample(samp%d, input.tex%d.%s);\n", i, i, i, i,
                         kind ? "xyz" : "xy");
        d3d8_text_append(&t, "    if (AlphaOnly[%d]) texels[%d].rgb = 1.0;\n", i, i);
    }
    d3d8_text_append(&t, "%s", D3D8_FFP_PS_TAIL);
    return t.overflow ? -1 : (int)t.length;
}
